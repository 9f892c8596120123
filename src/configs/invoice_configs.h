// Invoice settings and invoice numbering, in the main box (see StoreConfigs
// for the getter/setter rules).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

#include "configs/settings_values.h"

class InvoiceConfigs {
 public:
  explicit InvoiceConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  QString invoicePrefix() const;
  qint64 invoiceStartNumber() const;
  QString invoiceTitle() const;
  QString invoiceFooterText() const;
  bool showInvoiceDate() const;
  bool showItemCode() const;
  bool showPaymentMethod() const;
  bool showQrCode() const;
  // Credit notes (returns) are numbered in a series of their own.
  QString returnPrefix() const;
  qint64 returnStartNumber() const;

  bool invoicePrefix(const QString& value);
  bool invoiceStartNumber(qint64 value);
  bool invoiceTitle(const QString& value);
  bool invoiceFooterText(const QString& value);
  bool showInvoiceDate(bool value);
  bool showItemCode(bool value);
  bool showPaymentMethod(bool value);
  bool showQrCode(bool value);
  bool returnPrefix(const QString& value);
  bool returnStartNumber(qint64 value);

  struct InvoiceSettings {
    QString footerText;
    QString prefix;
    qint64 startNumber = 0;
    QString title;
    bool showInvoiceDate = true;
    bool showItemCode = true;
    bool showPaymentMethod = false;
    bool showQrCode = false;
    // The credit notes' series; left as stored when not given.
    std::optional<QString> returnPrefix = std::nullopt;
    std::optional<qint64> returnStartNumber = std::nullopt;
  };
  // Calls invoicePrefix, invoiceStartNumber, invoiceTitle, showInvoiceDate,
  // showItemCode, showPaymentMethod, invoiceFooterText, showQrCode, then
  // returnPrefix and returnStartNumber when given, in that order; completes
  // once their writes have landed.
  norv::Completion<settings::SaveResult> updateInvoiceSettings(const InvoiceSettings& settings);

  // A drawn invoice number and the write of the raised counter.
  struct DrawnNumber {
    QString text;
    norv::Completion<> counterWritten;
  };
  // The number for a bill being saved: the prefix and the counter
  // (keys::invoiceCurrentNumber, the start number while absent) padded with "0"
  // to 4 digits; stores the counter + 1 (one put). The counter is raised in
  // memory at once, so a number is never drawn twice in one run, even when
  // its write later fails.
  DrawnNumber drawNextInvoiceNumber();
  // drawNextInvoiceNumber's text, the write not waited for.
  QString generateNextInvoiceNumber() { return drawNextInvoiceNumber().text; }
  // The number the next bill will get; changes nothing.
  QString getCurrentInvoiceNumber() const;

  // The same for credit notes: the return prefix and the counter
  // (keys::returnCurrentNumber, the return start number while absent).
  DrawnNumber drawNextReturnNumber();
  QString getCurrentReturnNumber() const;

 private:
  qint64 currentCounter() const;
  QString numberText(qint64 n) const;
  qint64 currentReturnCounter() const;
  QString returnNumberText(qint64 n) const;

  settings::SettingsStore s_;
};
