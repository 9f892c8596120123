// The operating system's print spooler, as the printer service needs it:
// the list of installed queues and raw jobs. Implemented over CUPS on Linux
// and macOS and over the Win32 spooler on Windows.
//
// Every call blocks (it talks to the spooler) and is made on the printer
// service's worker thread, never on the user-interface thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include "services/printer_device.h"

class Spooler {
 public:
  virtual ~Spooler() = default;

  // Names of the installed queues. On failure returns an empty list and sets
  // *error (when given) to the reason.
  virtual QStringList queues(QString* error) = 0;

  // Sends the bytes unchanged as one raw job named "ESC/POS Print Job" with a
  // single document, and returns once the spooler has accepted it.
  virtual PrintResult printRaw(const QString& queue, const QByteArray& bytes) = 0;

  // The spooler of this platform.
  static std::unique_ptr<Spooler> create();
};

inline constexpr char kPrintJobName[] = "ESC/POS Print Job";
