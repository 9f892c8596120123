// The Windows spooler: its printer list and raw jobs, against a printer
// installed for the test in the spooler (wine's, in the test's prefix) whose
// port is a file, so every byte the spooler sends out can be read back. The
// printer's name has Arabic letters, as a shop's may.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <windows.h>
#include <winspool.h>

#include <memory>
#include <optional>

#include "services/printer_manager.h"
#include "services/spooler.h"
#include "services/thermal_print.h"

namespace {

// "Receipt printer" in Arabic.
const QString kPrinter =
    QString::fromUtf8("\u0637\u0627\u0628\u0639\u0629 \u0627\u0644\u0625\u064a\u0635\u0627\u0644\u0627\u062a");
const wchar_t kDriver[] = L"Tillvane Test Raw Driver";

void removePrinter(const QString& name) {
  std::wstring n = name.toStdWString();
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(n.data(), &h, &access)) return;
  DeletePrinter(h);
  ClosePrinter(h);
}

// Installs a driver for the test printer: wine's own driver file stands in
// for a vendor's (the spooler only needs one to accept the printer; raw jobs
// never reach it).
bool addDriver() {
  wchar_t system[MAX_PATH];
  if (GetSystemDirectoryW(system, MAX_PATH) == 0) return false;
  std::wstring file = std::wstring(system) + L"\\wineps.drv";
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = const_cast<wchar_t*>(kDriver);
  info.pDriverPath = file.data();
  info.pDataFile = file.data();
  info.pConfigFile = file.data();
  return AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES);
}

bool addPrinter(const QString& name, const QString& portFile) {
  std::wstring n = name.toStdWString();
  std::wstring port = QDir::toNativeSeparators(portFile).toStdWString();
  PRINTER_INFO_2W info{};
  info.pPrinterName = n.data();
  info.pPortName = port.data();
  info.pDriverName = const_cast<wchar_t*>(kDriver);
  info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
  info.pDatatype = const_cast<wchar_t*>(L"RAW");
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!h) return false;
  ClosePrinter(h);
  return true;
}

QByteArray readPort(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class WinSpoolerTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString port_;

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    port_ = dir_.filePath(QStringLiteral("port.prn"));
    removePrinter(kPrinter);  // left by a run that did not finish
    if (!addDriver()) QSKIP("no printer driver to stand in for a receipt printer's (this is not wine)");
    QVERIFY2(addPrinter(kPrinter, port_), qPrintable(QStringLiteral("AddPrinter: error %1").arg(GetLastError())));
  }
  void cleanupTestCase() { removePrinter(kPrinter); }
  void init() { QFile::remove(port_); }

  void listsTheInstalledPrinterByItsName() {
    const std::unique_ptr<Spooler> spooler = Spooler::create();
    QString error;
    const QStringList queues = spooler->queues(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(queues.contains(kPrinter), qPrintable(queues.join(QStringLiteral(", "))));
  }

  // Whatever the bytes, they leave the spooler as they were given: NUL,
  // Ctrl-Z and 0xFF bytes, bare line feeds (no text-mode translation), and a
  // job larger than any single buffer of the spooler's.
  void rawJobReachesThePortUnchanged_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("receipt with control bytes")
        << QByteArray("\x1b@\x1b\x61\x01Velmora\n\x1d\x56\x41\x03\x00\x1a\xff\x1bp\x00\x19\xfa", 27);
    QTest::newRow("bare line feeds and CR LF") << QByteArray("one\ntwo\r\nthree\n\n");
    QByteArray big;
    for (int i = 0; i < 300 * 1024; ++i) big.append(char((i * 7 + i / 256) & 0xff));
    QTest::newRow("300 KB raster") << big;
  }
  void rawJobReachesThePortUnchanged() {
    QFETCH(QByteArray, bytes);
    PrinterManager manager;  // over the platform's spooler
    PrinterService service(&manager);
    std::optional<PrintResult> outcome;
    service.printUSB(bytes, PrinterDevice{kPrinter, kPrinter, ConnectionKind::Usb},
                     [&](const PrintResult& r) { outcome = r; });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
    QVERIFY2(outcome->ok, qPrintable(outcome->error));
    QTRY_COMPARE_WITH_TIMEOUT(readPort(port_).size(), bytes.size(), 30000);
    QCOMPARE(readPort(port_), bytes);
  }

  void aPrinterThatIsNotInstalledIsNamedInTheFailure() {
    const std::unique_ptr<Spooler> spooler = Spooler::create();
    const QString missing = QStringLiteral("No such printer");
    const PrintResult r = spooler->printRaw(missing, "bytes");
    QVERIFY(!r.ok);
    QVERIFY2(r.error.startsWith(QStringLiteral("Cannot open printer No such printer: ")), qPrintable(r.error));
    QVERIFY(!QFile::exists(port_));
  }
};

QTEST_GUILESS_MAIN(WinSpoolerTest)
#include "spooler_win_qtest.moc"
