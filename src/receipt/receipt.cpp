/*
 * Builds a receipt's ESC/POS bytes from a Receipt value alone, through escpos::Generator. fromBill
 * copies a stored bill's number, time, lines, figures, tax and payment into that value. build
 * appends sections in a fixed order: drawer pulse, store header, invoice details, item table,
 * totals and payment, footer, QR code, feed and cut. receiptBytes runs build and turns a
 * std::exception into an error result. The receipttext helpers format the numbers that build and
 * qrPayload print.
 */
#include "receipt/receipt.h"

#include <cmath>

#include <QLocale>

#include <exception>

#include "utils/int.h"

using escpos::Align;
using escpos::Paper;
using escpos::Style;

namespace {

const QString kCurrency = QStringLiteral("AED");

// Gives rows such as "Total: 12.50 AED", the currency code always last.
QString amount(const QString& label, const QString& number) {
  return label + QStringLiteral(": ") + number + QLatin1Char(' ') + kCurrency;
}

}  // namespace

namespace receipttext {

// Fixed notation rounded to two places: 3.456 gives "3.46" and 0 gives "0.00".
QString money(double value) { return QString::number(value, 'f', 2); }

QString rate(double rate) {
  // The shortest form that reads back as the same double. 5 comes out as "5" and gets ".0", while
  // 12.5 stays as it is. Infinity and NaN are left without the point.
  QString text = QString::number(rate, 'f', QLocale::FloatingPointShortest);
  if (std::isfinite(rate) && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

// PaymentMethod::other, and any value outside the listed ones, falls through to "Other".
QString paymentMethod(PaymentMethod method) {
  switch (method) {
    case PaymentMethod::cash: return QStringLiteral("Cash");
    case PaymentMethod::card: return QStringLiteral("Card");
    case PaymentMethod::online: return QStringLiteral("Online");
    case PaymentMethod::other: break;
  }
  return QStringLiteral("Other");
}

}  // namespace receipttext

Paper ReceiptSettings::paperFromName(const QString& name) {
  // Only an exact, case-sensitive "58mm" after trimming selects 58 mm; "58MM" or an empty name
  // gives 80 mm.
  return name.trimmed() == QLatin1String("58mm") ? Paper::mm58() : Paper::mm80();
}

// The customer's tax number is kept only when the bill names a customer. A rate that is NaN or
// infinite is dropped, so the tax row prints without one. Only the tax method "none" turns tax
// off. A refund without an original bill number keeps that field empty, and its rows are then
// skipped.
Receipt Receipt::fromBill(const BillModel& bill, const ReceiptStore& store, const ReceiptSettings& settings,
                          const QString& customerTaxNumber) {
  Receipt r;
  r.store = store;
  r.settings = settings;
  r.invoiceNo = bill.billNo;
  r.issuedAt = bill.createdAt();
  r.customerName = bill.customerName.value_or(QString()).trimmed();
  if (!r.customerName.isEmpty()) r.customerTaxNumber = customerTaxNumber.trimmed();
  r.lines = QList<BillItemModel>(bill.items.begin(), bill.items.end());
  r.figures = bill.figures();
  if (bill.taxRate && std::isfinite(*bill.taxRate)) r.taxRate = bill.taxRate;
  r.chargesTax = bill.taxMethod != QStringLiteral("none");
  r.paymentMethod = bill.paymentMethod;
  r.paid = bill.paidAmount;
  r.received = bill.amountReceived;
  r.change = bill.changeGiven;
  if (bill.isReturn()) {
    r.kind = Kind::refund;
    r.originalInvoiceNo = bill.returnOfBillNo.value_or(QString());
  }
  return r;
}

QString Receipt::heading() const { return isRefund() ? QStringLiteral("CREDIT NOTE") : settings.title; }

bool Receipt::opensDrawer() const { return settings.openDrawer && paymentMethod == PaymentMethod::cash; }

// Rows are joined with single newlines and no trailing one, then encoded as UTF-8. The tax-number,
// original-invoice and tax rows appear only when their conditions hold, so the line count varies.
QByteArray Receipt::qrPayload() const {
  QStringList rows;
  rows << QStringLiteral("Seller: ") + store.name;
  if (!store.taxNumber.isEmpty()) rows << settings.taxNumberLabel + QStringLiteral(": ") + store.taxNumber;
  rows << (isRefund() ? QStringLiteral("Credit note: ") : QStringLiteral("Invoice: ")) + invoiceNo;
  if (isRefund() && !originalInvoiceNo.isEmpty()) rows << QStringLiteral("Original invoice: ") + originalInvoiceNo;
  rows << QStringLiteral("Time: ") + issuedAt.toString(Qt::ISODate);
  rows << amount(QStringLiteral("Total"), receipttext::money(figures.total));
  if (chargesTax) rows << amount(settings.taxLabel, receipttext::money(figures.tax));
  return rows.join(QLatin1Char('\n')).toUtf8();
}

namespace {

// The item columns, in twelfths of the line: on 58 mm paper the position
// takes two units so that "10." still fits, and the name gives them up.
struct ItemColumns {
  int sl, item, qty, price;
};
// Both layouts add up to twelve units (2+5+2+3 and 1+7+2+2). Any paper narrower than 80 mm takes
// the narrow layout.
ItemColumns itemColumns(const Paper& paper) {
  if (paper.dots < Paper::mm80().dots) return {2, 5, 2, 3};
  return {1, 7, 2, 2};
}

QByteArray build(const Receipt& r) {
  const ReceiptSettings& s = r.settings;
  escpos::Generator g(s.paper);
  QByteArray out;

  // The drawer opens while the receipt prints.
  if (r.opensDrawer()) out += g.drawerPulse();

  out += g.wrappedText(r.store.name, Style{Align::Center, true, 2, 2}, 0);
  out += g.wrappedText(r.store.address, Style{Align::Center}, 1);
  out += g.wrappedText(r.heading(), Style{Align::Center, true}, 0);

  if (s.showDate) {
    // A fixed en-US locale keeps the digits and the AM/PM marker from following the computer's
    // locale.
    const QLocale enUS(QLocale::English, QLocale::UnitedStates);
    out += g.wrappedText(QStringLiteral("Date: ") + enUS.toString(r.issuedAt, QStringLiteral("yyyy-MM-dd hh:mm AP")));
  }
  out +=
      g.wrappedText((r.isRefund() ? QStringLiteral("Credit Note No: ") : QStringLiteral("Invoice No: ")) + r.invoiceNo);
  if (r.isRefund() && !r.originalInvoiceNo.isEmpty()) {
    out += g.wrappedText(QStringLiteral("Original Invoice: ") + r.originalInvoiceNo);
  }
  if (!r.store.taxNumber.isEmpty()) out += g.wrappedText(s.taxNumberLabel + QStringLiteral(": ") + r.store.taxNumber);
  if (!r.customerName.isEmpty()) {
    out += g.wrappedText(QStringLiteral("Customer: ") + r.customerName);
    if (!r.customerTaxNumber.isEmpty()) {
      out += g.wrappedText(QStringLiteral("Customer ") + s.taxNumberLabel + QStringLiteral(": ") + r.customerTaxNumber);
    }
  }
  out += g.rule();

  // The header and every item row use the same widths, so their columns line up.
  const ItemColumns w = itemColumns(s.paper);
  const Style heading{Align::Left, true};
  out += g.row({{QStringLiteral("Sl."), w.sl, heading},
                {QStringLiteral("Item"), w.item, heading},
                {QStringLiteral("Qty"), w.qty, heading},
                {QStringLiteral("Price"), w.price, heading}});
  out += g.rule();

  const Style plain{};
  // Positions count from 1, printed as "1.", "2." and so on.
  int n = 0;
  for (const BillItemModel& line : r.lines) {
    ++n;
    out += g.row({{QString::number(n) + QLatin1Char('.'), w.sl, plain},
                  {line.name, w.item, plain},
                  {formatNumberToFixed(line.quantity), w.qty, plain},
                  {formatNumberToFixed(line.price), w.price, plain}});
    if (s.showItemCode && !line.barcode.trimmed().isEmpty()) {
      // The code runs from the item column to the line's end, so that a
      // 13-digit code fits on 58 mm paper too.
      out += g.row({{QString(), w.sl, plain}, {line.barcode.trimmed(), w.item + w.qty + w.price, plain}});
    }
  }
  out += g.rule();

  const BillFigures& f = r.figures;
  const Style right{Align::Right};
  out += g.wrappedText(amount(QStringLiteral("Subtotal"), receipttext::money(f.subtotal)), right);
  // The discount row is left out only when the discount is exactly zero.
  if (f.discount != 0) out += g.wrappedText(amount(QStringLiteral("Discount"), receipttext::money(f.discount)), right);
  if (r.chargesTax) {
    // A bill stored without its rate prints its tax without one.
    const QString label = r.taxRate
                              ? s.taxLabel + QStringLiteral(" (") + receipttext::rate(*r.taxRate) + QStringLiteral("%)")
                              : s.taxLabel;
    out += g.wrappedText(amount(label, formatNumberToFixed(f.tax)), right);
  }
  out += g.wrappedText(
      amount(r.isRefund() ? QStringLiteral("REFUND") : QStringLiteral("Total"), formatNumberToFixed(f.total)),
      Style{Align::Right, true});
  if (s.showPaymentMethod) {
    out += g.wrappedText(QStringLiteral("Payment: ") + receipttext::paymentMethod(r.paymentMethod), right);
    // Received and Change rows appear only for cash with an amount received; a missing change
    // prints as "0.00".
    if (r.paymentMethod == PaymentMethod::cash && r.received) {
      out += g.wrappedText(amount(QStringLiteral("Received"), receipttext::money(*r.received)), right);
      out += g.wrappedText(amount(QStringLiteral("Change"), receipttext::money(r.change.value_or(0.0))), right);
    }
  }
  out += g.rule();

  if (!s.footer.isEmpty()) out += g.wrappedText(s.footer, Style{Align::Center, true}, 1);
  if (s.showQrCode) out += g.qrcode(r.qrPayload());
  out += g.feed(3);
  out += g.cut();
  return out;
}

}  // namespace

// ok is set only after build returns, so a caught exception leaves ok false and bytes empty, with
// the message in error.
ReceiptResult receiptBytes(const Receipt& receipt) {
  ReceiptResult result;
  try {
    result.bytes = build(receipt);
    result.ok = true;
  } catch (const std::exception& e) {
    result.error = QStringLiteral("Cannot build the receipt: ") + QString::fromUtf8(e.what());
  }
  return result;
}
