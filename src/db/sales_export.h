// The bills of a date range as a CSV file for spreadsheet programs: one row
// per bill line, oldest bill first, UTF-8 with a byte-order mark, CRLF line
// ends, fields quoted as RFC 4180 asks (only where needed), amounts with a
// point and two decimals.
//
// The export works in slices so that the caller's event loop keeps running:
// make a SalesCsvExport, then call step() until it returns true, then
// finish(). The file appears only when finish() succeeds (QSaveFile), so a
// cancelled or failed export leaves no half file behind.
//
// Owner thread only; `bills` must outlive the export. Bills saved while an
// export runs are not part of it, unless they fall inside its range.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QSaveFile>
#include <QString>

#include <chrono>
#include <memory>

#include "db/bill.h"
#include "models/bill.h"

namespace salescsv {

// The column titles; the tax columns carry the shop's tax label.
QByteArray headerRow(const QString& taxLabel = QStringLiteral("VAT"));
// The rows of one bill: one per line (a bill without lines gives one row
// with empty line fields). The bill's totals are on its first row only, so
// that a column sum gives the period's figure.
QByteArray billRows(const BillModel& bill);
// One field as RFC 4180 writes it: quoted when it holds a comma, a quote or a
// line break, with quotes doubled.
QByteArray field(const QString& value);
// A text typed by a user (names, barcodes): a leading =, +, -, @, tab or
// carriage return gets a "'" in front, so a spreadsheet shows it as text
// rather than running it as a formula.
QString safeText(const QString& value);
// An amount with a point and two decimals ("12.50", "-3.00").
QString amount(double value);
// A quantity with at least two decimals and as many more as it has, up to
// six ("2.00", "0.345").
QString quantity(double value);

}  // namespace salescsv

class SalesCsvExport {
 public:
  // The bills whose local date lies between `from` and `to`, both included,
  // written to `path`.
  SalesCsvExport(const BillDB& bills, QDate from, QDate to, const QString& path,
                 const QString& taxLabel = QStringLiteral("VAT"));

  // Opens the file and writes the heading. False with error() on failure.
  bool start();
  // Writes bills for about `budget`; true once every bill is written or the
  // export has failed (see error()).
  bool step(std::chrono::microseconds budget);
  // Commits the file; false with error() when anything failed.
  bool finish();
  // Drops the file.
  void cancel();

  qint64 total() const { return end_ - begin_; }
  qint64 written() const { return next_ - begin_; }
  const QString& error() const { return error_; }

  // Local-time bounds of a day range in microseconds: [start of from, start
  // of the day after to).
  static std::pair<qint64, qint64> rangeMicros(QDate from, QDate to);

 private:
  void fail(const QString& why);

  const BillDB& bills_;
  QString taxLabel_;
  std::unique_ptr<QSaveFile> file_;
  qint64 fromMicros_ = 0;
  qint64 toMicros_ = 0;
  // Positions in the time-ordered index, oldest first: [begin_, end_).
  qint64 begin_ = 0;
  qint64 end_ = 0;
  qint64 next_ = 0;
  QByteArray buffer_;
  QString error_;
  bool failed_ = false;
};
