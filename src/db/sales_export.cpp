#include "db/sales_export.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <exception>

#include "utils/clock.h"

namespace salescsv {

namespace {

const QByteArray kCrlf = QByteArrayLiteral("\r\n");

void append(QByteArray& row, const QString& value, bool first = false) {
  if (!first) row += ',';
  row += field(value);
}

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

QString amount(double value) {
  if (!std::isfinite(value)) return QString::number(value);
  // Two decimals of the exact double; a negative amount that rounds to zero
  // shows as 0.00, not -0.00.
  QString text = QString::number(value, 'f', 2);
  if (text == QLatin1String("-0.00")) text = QStringLiteral("0.00");
  return text;
}

QString quantity(double value) {
  if (!std::isfinite(value)) return QString::number(value);
  QString text = QString::number(value, 'f', 6);
  const qsizetype point = text.indexOf(u'.');
  qsizetype keep = text.size();
  while (keep > point + 3 && text[keep - 1] == u'0') --keep;
  text.truncate(keep);
  if (text.startsWith(u'-') && text.toDouble() == 0.0) text.remove(0, 1);
  return text;
}

QByteArray headerRow(const QString& taxLabel) {
  const QString tax = taxLabel.isEmpty() ? QStringLiteral("VAT") : taxLabel;
  const QStringList titles{QStringLiteral("Invoice No."),  QStringLiteral("Date"),
                           QStringLiteral("Customer"),     QStringLiteral("Product"),
                           QStringLiteral("Barcode"),      QStringLiteral("Quantity"),
                           QStringLiteral("Unit"),         QStringLiteral("Unit Price"),
                           tax,                            QStringLiteral("Line Total"),
                           QStringLiteral("Bill Subtotal"), QStringLiteral("Bill ") + tax,
                           QStringLiteral("Bill Discount"), QStringLiteral("Bill Total")};
  QByteArray row;
  for (qsizetype i = 0; i < titles.size(); ++i) append(row, titles[i], i == 0);
  return row + kCrlf;
}

QByteArray billRows(const BillModel& bill) {
  const QString billNo = safeText(bill.billNo);
  const QString when = timeconv::localFromMicros(bill.createdAtMicros).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  const QString customer = safeText(bill.customerName.value_or(QString()));
  const double subtotal = bill.subtotal();
  const double tax = bill.totalTax();
  const double discount = bill.totalDiscount();
  const double total = subtotal + tax - discount;

  QByteArray out;
  auto totals = [&](QByteArray& row, bool withTotals) {
    if (withTotals) {
      append(row, amount(subtotal));
      append(row, amount(tax));
      append(row, amount(discount));
      append(row, amount(total));
    } else {
      row += ",,,,";
    }
  };
  if (bill.items.empty()) {
    QByteArray row;
    append(row, billNo, true);
    append(row, when);
    append(row, customer);
    row += ",,,,,,,";
    totals(row, true);
    return row + kCrlf;
  }
  bool first = true;
  for (const BillItemModel& line : bill.items) {
    QByteArray row;
    append(row, billNo, true);
    append(row, when);
    append(row, customer);
    append(row, safeText(line.name));
    append(row, safeText(line.barcode));
    append(row, quantity(line.quantity));
    append(row, safeText(line.unit));
    append(row, amount(line.price));
    append(row, amount(line.taxAmount()));
    append(row, amount(line.price * line.quantity + line.taxAmount() - line.discount));
    totals(row, first);
    first = false;
    out += row + kCrlf;
  }
  return out;
}

}  // namespace salescsv

SalesCsvExport::SalesCsvExport(const BillDB& bills, QDate from, QDate to, const QString& path,
                               const QString& taxLabel)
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
      const qint64 n = static_cast<qint64>(bills_.summaries().size());
      const qint64 fromNewest = n - 1 - next_;
      ++next_;
      if (fromNewest < 0) continue;
      const std::vector<BillModel> page = bills_.getPaginatedBills(static_cast<int>(fromNewest + 1), 1);
      if (!page.empty() && page.front().createdAtMicros >= fromMicros_ && page.front().createdAtMicros < toMicros_)
        buffer_ += salescsv::billRows(page.front());
      if (buffer_.size() >= (1 << 20)) {
        if (file_->write(buffer_) != buffer_.size()) {
          fail(file_->errorString());
          return true;
        }
        buffer_.clear();
      }
      if ((next_ & 31) == 0 && std::chrono::steady_clock::now() - t0 >= budget) break;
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
