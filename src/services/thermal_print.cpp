/*
 * Gives the settings page and receipt printing a front to PrinterManager. It prints through the
 * manager and holds one devicesChanged subscription at a time. startScan replaces that
 * subscription, while stopScan and the destructor disconnect it.
 */
#include "services/thermal_print.h"

#include <QLoggingCategory>

#include "services/printer_manager.h"

// Declares the category that printer_manager.cpp defines, so both files log under the same name.
Q_DECLARE_LOGGING_CATEGORY(lcPrinter)

PrinterService::PrinterService(PrinterManager* platform, QObject* parent) : QObject(parent), platform_(platform) {}

PrinterService::~PrinterService() { QObject::disconnect(subscription_); }

void PrinterService::printUSB(const QByteArray& bytes, const PrinterDevice& printer, PrintCallback done) {
  platform_->print(bytes, printer, std::move(done));
}

QString PrinterService::startScan(DeviceListListener listener, ConnectionKinds kinds) {
  // A second startScan drops the earlier listener before subscribing the new one.
  QObject::disconnect(subscription_);
  const QString error = platform_->startDiscovery(kinds);
  if (!error.isEmpty()) qCWarning(lcPrinter).noquote() << "Printer search failed:" << error;
  // The listener is subscribed even when discovery failed to start; it gets lists only while the
  // manager is discovering.
  subscription_ = connect(platform_, &PrinterManager::devicesChanged, this,
                          [listener = std::move(listener)](const QList<PrinterDevice>& devices) {
                            if (listener) listener(devices);
                          });
  return error;
}

void PrinterService::stopScan() {
  QObject::disconnect(subscription_);
  subscription_ = {};
  platform_->stopDiscovery();
}
