/*
 * Builds the receipt top to bottom with one Generator, so its remembered style carries from each
 * operation to the next. The order is: store heading, date and IDs, item table, figures, thank-you
 * line, QR code, feed, cut. The generator's bytes are appended to one buffer. Any std::exception
 * raised on the way becomes the result's error text instead of leaving the function.
 */
#include "controllers/receipt_controller.h"

#include <cmath>

#include <QLocale>

#include <exception>

#include "controllers/escpos/escpos.h"
#include "utils/bill_calculation.h"
#include "utils/decimal.h"
#include "utils/clock.h"
#include "utils/int.h"

using escpos::Align;
using escpos::Style;

namespace {
// Every amount row ends with this fixed code; the function takes no currency argument.
const QString kCurrency = QStringLiteral("AED");
}

QString ReceiptController::formatSubtotal(double value) { return QString::number(value, 'f', 2); }

QString ReceiptController::formatRate(double rate) {
  // For example, 5 gives "5" and then "5.0", while 5.25 stays "5.25". A non-finite rate keeps
  // whatever text QString::number gives it.
  QString text = QString::number(rate, 'f', QLocale::FloatingPointShortest);
  if (qIsFinite(rate) && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

// The transaction text is appended as given, after the host and the invoice path.
QString ReceiptController::invoiceUrl(const QString& transactionText) {
  return QStringLiteral("https://") + QLatin1String(kProductWebHost) + QStringLiteral("/invoice/") +
         transactionText;
}

ReceiptResult ReceiptController::generateReceiptBytes(const QList<BillItemModel>& lines,
                                                      const QString& storeAddress, const QString& storeName,
                                                      const QString& businessTaxNumber,
                                                      const QString& transactionText, double subtotal,
                                                      double taxRate, double /*total*/, double tax,
                                                      const QDateTime& printedAt, double discount,
                                                      bool showTax, const QStringList& headingRows) const {
  // ok is set only after the last byte is built, so a throw partway through returns ok false and
  // no bytes.
  ReceiptResult result;
  try {
    escpos::Generator g;
    QByteArray out;

    // The store name prints bold at double width and height; the address is followed by one blank
    // line.
    out += g.text(storeName, Style{Align::Center, true, 2, 2}, 0);
    out += g.text(storeAddress, Style{Align::Center}, 1);
    for (const QString& row : headingRows) out += g.text(row, Style{Align::Center, true});

    const QLocale enUS(QLocale::English, QLocale::UnitedStates);
    // A fixed en_US locale keeps AM/PM and the digits the same whatever the system locale is. An
    // invalid printedAt falls back to Clock::now().
    const QString date = enUS.toString(printedAt.isValid() ? printedAt : Clock::now(), QStringLiteral("yyyy-MM-dd hh:mm AP"));
    out += g.text(QStringLiteral("Date: ") + date);
    out += g.text(QStringLiteral("Txn ID: ") + transactionText);
    out += g.text(QStringLiteral("Tax No: ") + businessTaxNumber);
    out += g.rule();

    const Style heading{Align::Left, true};
    // The widths 1 + 7 + 2 + 2 make 12, as row() requires. The item rows reuse them so the columns
    // line up.
    out += g.row({{QStringLiteral("Sl."), 1, heading},
                  {QStringLiteral("Item"), 7, heading},
                  {QStringLiteral("Qty"), 2, heading},
                  {QStringLiteral("Price"), 2, heading}});
    out += g.rule();

    const Style plain{};
    int n = 0;
    for (const BillItemModel& line : lines) {
      ++n;
      out += g.row({{QString::number(n) + QLatin1Char('.'), 1, plain},
                    {line.name, 7, plain},
                    {formatNumberToFixed(line.quantity), 2, plain},
                    {formatNumberToFixed(line.price), 2, plain}});
    }
    out += g.rule();

    // The three rows always add up: the total printed is the sum of the two
    // rounded figures printed above it.
    const BillFigures shown = roundedFigures(subtotal, showTax ? tax : 0.0);
    const double shownDiscount = roundToHundredths(discount);
    DecimalSum total;
    total.add(shown.total);
    total.add(-shownDiscount);
    const Style right{Align::Right};
    out += g.text(QStringLiteral("Subtotal: ") + formatSubtotal(shown.subtotal) + QLatin1Char(' ') + kCurrency, right);
    // The row is tested against the rounded discount, so a discount of 0.004 prints no row and
    // takes nothing off.
    if (shownDiscount != 0) {
      out += g.text(QStringLiteral("Discount: ") + formatSubtotal(shownDiscount) + QLatin1Char(' ') + kCurrency, right);
    }
    if (showTax) {
      // A bill stored without its rate prints its tax without one.
      const QString label = std::isnan(taxRate) ? QStringLiteral("Tax: ")
                                                : QStringLiteral("Tax (") + formatRate(taxRate) + QStringLiteral("%): ");
      out += g.text(label + formatNumberToFixed(shown.tax) + QLatin1Char(' ') + kCurrency, right);
    }
    out += g.text(QStringLiteral("Total: ") + formatNumberToFixed(total.toDouble()) + QLatin1Char(' ') + kCurrency,
                  Style{Align::Right, true});
    out += g.rule();

    out += g.text(QStringLiteral("Thank you for shopping with us!"), Style{Align::Center, true}, 1);
    // The URL is encoded the same Latin-1 way as printed text before it becomes the QR payload.
    out += g.qrcode(escpos::encodeText(invoiceUrl(transactionText)));
    out += g.text(QLatin1String(kProductWebHost), Style{Align::Center}, 1);
    out += g.feed(3);
    out += g.cut();

    result.ok = true;
    result.bytes = out;
  } catch (const std::exception& e) {
    result.error = QStringLiteral("Cannot build the receipt: ") + QString::fromUtf8(e.what());
  }
  return result;
}
