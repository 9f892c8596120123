#include "db/sales_export.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "utils/clock.h"
#include "utils/decimal.h"

namespace salescsv {

namespace {

const QByteArray kCrlf = QByteArrayLiteral("\r\n");

}  // namespace

QByteArray field(const QString& value) {
  QByteArray utf8 = value.toUtf8();
  const bool quote = utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') || utf8.contains('\r');
  if (!quote) return utf8;
  utf8.replace("\"", "\"\"");
  return '"' + utf8 + '"';
}

QString safeText(const QString& value) {
  if (value.isEmpty()) return value;
  const QChar c = value.front();
  if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r') return u'\'' + value;
  return value;
}

namespace {

// Fixed-point text of the exact double with `places` decimals, rounded to
// nearest; a value that rounds to zero has no minus sign.
QByteArray fixed(double value, int places) {
  if (!std::isfinite(value)) return QByteArray::number(value);
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
  QByteArray text(buf, static_cast<qsizetype>(res.ptr - buf));
  if (text.startsWith('-') && text.count('0') == text.size() - 2) text.remove(0, 1);
  return text;
}

// Amounts round to the fils with halves away from zero, as the till and the
// receipt round them.
QByteArray amountBytes(double value) { return fixed(roundToHundredths(value), 2); }

QByteArray quantityBytes(double value) {
  QByteArray text = fixed(value, 6);
  const qsizetype point = text.indexOf('.');
  if (point < 0) return text;
  qsizetype keep = text.size();
  while (keep > point + 3 && text[keep - 1] == '0') --keep;
  text.truncate(keep);
  if (text.startsWith('-') && text.count('0') == text.size() - 2) text.remove(0, 1);
  return text;
}

}  // namespace

QString amount(double value) { return QString::fromLatin1(amountBytes(value)); }

QString quantity(double value) { return QString::fromLatin1(quantityBytes(value)); }

QByteArray headerRow(const QString& taxLabel) {
  const QString tax = taxLabel.isEmpty() ? QStringLiteral("VAT") : taxLabel;
  const QStringList titles{
      QStringLiteral("Invoice No."),   QStringLiteral("Date"),          QStringLiteral("Customer"),
      QStringLiteral("Product"),       QStringLiteral("Barcode"),       QStringLiteral("Quantity"),
      QStringLiteral("Unit"),          QStringLiteral("Unit Price"),    tax,
      QStringLiteral("Line Total"),    QStringLiteral("Bill Subtotal"), QStringLiteral("Bill ") + tax,
      QStringLiteral("Bill Discount"), QStringLiteral("Bill Total")};
  QByteArray row;
  for (qsizetype i = 0; i < titles.size(); ++i) {
    if (i > 0) row += ',';
    row += field(titles[i]);
  }
  return row + kCrlf;
}

QByteArray billRows(const BillModel& bill) {
  // The bill's own fields are encoded once and start every row of the bill.
  QByteArray prefix = field(safeText(bill.billNo));
  prefix += ',';
  prefix += field(timeconv::localFromMicros(bill.createdAtMicros).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  prefix += ',';
  prefix += field(safeText(bill.customerName.value_or(QString())));
  const BillFigures f = bill.figures();
  QByteArray totals;
  for (double v : {f.subtotal, f.tax, f.discount, f.total}) {
    totals += ',';
    totals += amountBytes(v);
  }

  QByteArray out;
  out.reserve(static_cast<qsizetype>(bill.items.size() + 1) * (prefix.size() + 96));
  if (bill.items.empty()) {
    out += prefix;
    out += ",,,,,,,";
    out += totals;
    out += kCrlf;
    return out;
  }
  bool first = true;
  for (const BillItemModel& line : bill.items) {
    out += prefix;
    out += ',';
    out += field(safeText(line.name));
    out += ',';
    out += field(safeText(line.barcode));
    out += ',';
    out += quantityBytes(line.quantity);
    out += ',';
    out += field(safeText(line.unit));
    out += ',';
    out += amountBytes(line.price);
    out += ',';
    out += amountBytes(lineTaxShown(line));
    out += ',';
    out += amountBytes(lineTotalShown(line));
    out += first ? totals : QByteArrayLiteral(",,,,");
    out += kCrlf;
    first = false;
  }
  return out;
}

}  // namespace salescsv

SalesCsvExport::SalesCsvExport(const BillDB& bills, QDate from, QDate to, const QString& path, const QString& taxLabel)
    : bills_(bills), taxLabel_(taxLabel), file_(std::make_unique<QSaveFile>(path)) {
  const auto [lo, hi] = rangeMicros(from, to);
  fromMicros_ = lo;
  toMicros_ = hi;
}

std::pair<qint64, qint64> SalesCsvExport::rangeMicros(QDate from, QDate to) {
  const qint64 lo = from.startOfDay().toMSecsSinceEpoch() * 1000;
  const qint64 hi = to.addDays(1).startOfDay().toMSecsSinceEpoch() * 1000;
  return {lo, std::max(lo, hi)};
}

void SalesCsvExport::fail(const QString& why) {
  if (failed_) return;
  failed_ = true;
  error_ = why;
  file_->cancelWriting();
}

bool SalesCsvExport::start() {
  try {
    const std::vector<BillSummary>& all = bills_.summaries();
    auto byTime = [](const BillSummary& s, qint64 t) { return s.createdAtMicros < t; };
    begin_ = std::lower_bound(all.begin(), all.end(), fromMicros_, byTime) - all.begin();
    end_ = std::lower_bound(all.begin(), all.end(), toMicros_, byTime) - all.begin();
    next_ = begin_;
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
    return false;
  }
  if (!file_->open(QIODevice::WriteOnly)) {
    fail(file_->errorString());
    return false;
  }
  buffer_ = QByteArrayLiteral("\xEF\xBB\xBF") + salescsv::headerRow(taxLabel_);
  return true;
}

bool SalesCsvExport::step(std::chrono::microseconds budget) {
  if (failed_) return true;
  const auto t0 = std::chrono::steady_clock::now();
  try {
    while (next_ < end_) {
      // Positions count from the oldest bill; pages count from the newest.
      // Bills saved meanwhile come at the newest end, so the position of an
      // older bill stays; a bill that moved anyway is skipped by its time.
      // A page of kBatch bills ending at the oldest bill still to write is
      // read at once and written oldest first.
      constexpr qint64 kBatch = 64;
      const qint64 n = static_cast<qint64>(bills_.summaries().size());
      const qint64 fromNewest = n - 1 - next_;
      if (fromNewest < 0) {
        next_ = end_;
        break;
      }
      const qint64 page = fromNewest / kBatch + 1;
      const qint64 firstOnPage = (page - 1) * kBatch;  // newest-first position of the page's first bill
      const std::vector<BillModel> bills = bills_.getPaginatedBills(static_cast<int>(page), static_cast<int>(kBatch));
      // The page holds positions firstOnPage .. firstOnPage + size - 1 from
      // the newest; fromNewest down to the page's first are still to write.
      for (qint64 k = fromNewest; k >= firstOnPage && next_ < end_; --k, ++next_) {
        const qint64 at = k - firstOnPage;
        if (at >= static_cast<qint64>(bills.size())) continue;
        const BillModel& b = bills[static_cast<std::size_t>(at)];
        if (b.createdAtMicros >= fromMicros_ && b.createdAtMicros < toMicros_) buffer_ += salescsv::billRows(b);
      }
      if (buffer_.size() >= (1 << 20)) {
        if (file_->write(buffer_) != buffer_.size()) {
          fail(file_->errorString());
          return true;
        }
        buffer_.clear();
      }
      if (std::chrono::steady_clock::now() - t0 >= budget) break;
    }
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
    return true;
  }
  return next_ >= end_;
}

bool SalesCsvExport::finish() {
  if (failed_) return false;
  if (!buffer_.isEmpty() && file_->write(buffer_) != buffer_.size()) {
    fail(file_->errorString());
    return false;
  }
  buffer_.clear();
  if (!file_->commit()) {
    failed_ = true;
    error_ = file_->errorString();
    return false;
  }
  return true;
}

void SalesCsvExport::cancel() {
  if (!failed_) file_->cancelWriting();
  failed_ = true;
  if (error_.isEmpty()) error_ = QStringLiteral("Cancelled");
}
