// The Windows print spooler, through the Win32 printing API.
#ifdef _WIN32

#include <windows.h>
#include <winspool.h>

#include <vector>

#include "services/spooler.h"

namespace {

QString lastError() {
  wchar_t* text = nullptr;
  const DWORD code = GetLastError();
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  QString out = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(code);
  if (text) LocalFree(text);
  return out;
}

class WinSpooler final : public Spooler {
 public:
  QStringList queues(QString* error) override {
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, count = 0;
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) {
      if (needed != 0 && error) *error = QStringLiteral("Cannot list printers: ") + lastError();
      return {};
    }
    QStringList names;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) names.append(QString::fromWCharArray(info[i].pPrinterName));
    return names;
  }

  PrintResult printRaw(const QString& queue, const QByteArray& bytes) override {
    std::wstring name = queue.toStdWString();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
      return PrintResult::failure(QStringLiteral("Cannot open printer %1: %2").arg(queue, lastError()));
    }
    std::wstring docName = QString::fromLatin1(kPrintJobName).toStdWString();
    // RAW, named: left to the printer's default, a driver of the XPS kind
    // would take the bytes for a document to render.
    wchar_t raw[] = L"RAW";
    DOC_INFO_1W doc{docName.data(), nullptr, raw};  // no output file
    PrintResult result;
    if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
      result = PrintResult::failure(QStringLiteral("Printer %1 refused the job: %2").arg(queue, lastError()));
    } else {
      DWORD written = 0;
      const bool ok = StartPagePrinter(printer) &&
                      WritePrinter(printer, const_cast<char*>(bytes.constData()), DWORD(bytes.size()), &written) &&
                      written == DWORD(bytes.size()) && EndPagePrinter(printer);
      if (!ok)
        result = PrintResult::failure(QStringLiteral("Cannot send the receipt to %1: %2").arg(queue, lastError()));
      EndDocPrinter(printer);
    }
    ClosePrinter(printer);
    return result;
  }
};

}  // namespace

std::unique_ptr<Spooler> Spooler::create() { return std::make_unique<WinSpooler>(); }

#endif  // _WIN32
