// The CUPS spooler, through libcups. The server is the one libcups picks:
// CUPS_SERVER, ~/.cups/client.conf, or the local scheduler.
#ifndef _WIN32

#include <cups/cups.h>

#include <cstring>

#include "services/spooler.h"

namespace {

QString lastError() { return QString::fromUtf8(cupsLastErrorString()); }

// One connection per call: libcups keeps per-thread state, and a fresh
// connection also notices a scheduler that was restarted in between.
struct Connection {
  http_t* http = nullptr;
  Connection() {
    http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
  }
  ~Connection() {
    if (http) httpClose(http);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

QString unreachable() {
  return QStringLiteral("Cannot reach the print spooler at %1: %2")
      .arg(QString::fromUtf8(cupsServer()), QString::fromLocal8Bit(std::strerror(errno)));
}

class CupsSpooler final : public Spooler {
 public:
  QStringList queues(QString* error) override {
    Connection c;
    if (!c.http) {
      if (error) *error = unreachable();
      return {};
    }
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(c.http, &dests);
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
      if (error) *error = QStringLiteral("Cannot list printers: ") + lastError();
    }
    QStringList names;
    for (int i = 0; i < count; ++i) {
      // Instances are saved option sets of a queue, not printers of their own.
      if (dests[i].instance) continue;
      const QString name = QString::fromUtf8(dests[i].name);
      if (!names.contains(name)) names.append(name);
    }
    cupsFreeDests(count, dests);
    return names;
  }

  PrintResult printRaw(const QString& queue, const QByteArray& bytes) override {
    Connection c;
    if (!c.http) return PrintResult::failure(unreachable());
    const QByteArray name = queue.toUtf8();
    const int job = cupsCreateJob(c.http, name.constData(), kPrintJobName, 0, nullptr);
    if (job == 0) {
      return PrintResult::failure(QStringLiteral("Printer %1 refused the job: %2").arg(queue, lastError()));
    }
    if (cupsStartDocument(c.http, name.constData(), job, kPrintJobName, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      const QString why = lastError();
      cupsCancelJob2(c.http, name.constData(), job, 0);
      return PrintResult::failure(QStringLiteral("Cannot send the receipt to %1: %2").arg(queue, why));
    }
    if (cupsWriteRequestData(c.http, bytes.constData(), static_cast<size_t>(bytes.size())) != HTTP_STATUS_CONTINUE) {
      const QString why = lastError();
      cupsFinishDocument(c.http, name.constData());
      cupsCancelJob2(c.http, name.constData(), job, 0);
      return PrintResult::failure(QStringLiteral("Cannot send the receipt to %1: %2").arg(queue, why));
    }
    if (cupsFinishDocument(c.http, name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      return PrintResult::failure(QStringLiteral("Printer %1 did not accept the receipt: %2").arg(queue, lastError()));
    }
    return PrintResult::success();
  }
};

}  // namespace

std::unique_ptr<Spooler> Spooler::create() { return std::make_unique<CupsSpooler>(); }

#endif  // !_WIN32
