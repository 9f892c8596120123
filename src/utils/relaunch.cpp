/*
 * Starts this executable again with its own arguments, through the injected starter, only after
 * request().
 */
#include "utils/relaunch.h"

#include <QCoreApplication>
#include <QProcess>

bool Relaunch::startDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

bool Relaunch::runIfRequested() const {
  if (!requested_) return false;
  return start_(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
}
