// Draws a sample receipt, from the very bytes the printer would get, as a
// PNG: an Arabic-named store selling Arabic- and English-named goods; or,
// given a file of printer bytes (a job captured from the spooler), that.
//
//   receipt_picture OUTPUT.png 80mm|58mm [JOB.bin]
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>
#include <QTime>

#include "receipt/escpos_reader.h"
#include "receipt/receipt.h"

namespace {

// The last argument is price * rate / 100; for 6.5 at rate 5 that is 0.325.
BillItemModel item(const QString& code, const QString& name, double quantity, double price, double rate) {
  BillItemModel line =
      BillItemModel::fromProduct(code, name, code, QStringLiteral("pc"), price, quantity, price * rate / 100.0);
  return line;
}

// The figures agree with the lines. 2 * 6.5 + 42.75 + 14 = 69.75, 5% of that is 3.4875, shown as
// 3.49, and 69.75 + 3.49 = 73.24. Change from 100 is then 26.76.
Receipt sampleReceipt(const escpos::Paper& paper) {
  Receipt r;
  r.store = {QString::fromUtf8("\u0628\u0642\u0627\u0644\u0629 \u0627\u0644\u0646\u0648\u0631"),  // Baqala Al Noor
             QStringLiteral("Shop 4, Al Nahda 2, Dubai"), QStringLiteral("100234567800003")};
  r.settings.title = QStringLiteral("TAX INVOICE");
  r.settings.showPaymentMethod = true;
  r.settings.showQrCode = true;
  r.settings.paper = paper;
  r.invoiceNo = QStringLiteral("INV-1042");
  r.issuedAt = QDateTime(QDate(2025, 3, 5), QTime(21, 7, 30));
  r.customerName = QStringLiteral("Fatima Al Mansoori");
  r.customerTaxNumber = QStringLiteral("100777888900003");
  r.lines = {item(QStringLiteral("6291041500213"),
                  QString::fromUtf8("\u062d\u0644\u064a\u0628 \u0637\u0627\u0632\u062c 1L"), 2, 6.5, 5),
             item(QStringLiteral("6281007030017"), QString::fromUtf8("\u0623\u0631\u0632 Basmati 5kg"), 1, 42.75, 5),
             item(QStringLiteral("5000159461122"), QStringLiteral("Tea bags 100s"), 1, 14, 5)};
  r.figures = {69.75, 0, 3.49, 73.24};
  r.taxRate = 5;
  r.paymentMethod = PaymentMethod::cash;
  r.paid = 73.24;
  r.received = 100;
  r.change = 26.76;
  return r;
}

}  // namespace

// Status 2 is returned for a wrong argument count, and 1 for any read, build or write failure.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QTextStream err(stderr);
  if (argc != 3 && argc != 4) {
    err << "usage: receipt_picture OUTPUT.png 80mm|58mm [JOB.bin]\n";
    return 2;
  }
  // The same paper serves both for building the sample and for drawing the picture.
  const escpos::Paper paper = ReceiptSettings::paperFromName(QString::fromLocal8Bit(argv[2]));
  QByteArray bytes;
  if (argc == 4) {
    QFile job(QString::fromLocal8Bit(argv[3]));
    if (!job.open(QIODevice::ReadOnly)) {
      err << "cannot read " << argv[3] << "\n";
      return 1;
    }
    bytes = job.readAll();
  } else {
    // The sample goes through the same byte builder as a real receipt, so the picture shows the
    // bytes a printer would get.
    const ReceiptResult built = receiptBytes(sampleReceipt(paper));
    if (!built.ok) {
      err << built.error << "\n";
      return 1;
    }
    bytes = built.bytes;
  }
  // A captured job and the sample are both parsed by the same reader, and a job that cannot be
  // parsed ends the run before anything is drawn.
  const escpos::Reading reading = escpos::read(bytes);
  if (!reading.ok) {
    err << reading.error << "\n";
    return 1;
  }
  // The file is saved as PNG only because of the name given; a failed save is reported and gives
  // status 1.
  if (!escpos::picture(reading, paper).save(QString::fromLocal8Bit(argv[1]))) {
    err << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
