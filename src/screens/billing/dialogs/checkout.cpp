/*
 * Builds the checkout panel and the modal dialog that hosts it. The panel shows the bill's
 * figures, an optional bill discount, the payment method buttons, and a cash panel with the amount
 * received, note buttons and the change due. Every input change goes through recompute(), which
 * reprices the lines with priceBill, refreshes the rows and note buttons, and sets the message
 * from settlePayment. save() recomputes and settles once more, records the sale, optionally builds
 * the receipt, then calls onSaved before close. checkout() creates the panel inside a
 * stack-allocated QDialog and blocks in the dialog seam until it closes.
 */
#include "screens/billing/dialogs/checkout.h"

#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/dirhams.h"
#include "components/common/receipt_preview.h"
#include "components/common/snack.h"
#include "components/common/text.h"
#include "components/widgets/decimal_validator.h"
#include "components/widgets/icons.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/billing/barcode_listener.h"
#include "utils/decimal.h"
#include "utils/int.h"

namespace {
// kGrey is the colour of the dirham sign in each figures row; kChangeGreen is the colour of the
// change-due amount.
const QColor kGrey{117, 117, 117};
const QColor kChangeGreen{46, 125, 50};

// A horizontal rule owned by `parent`; the style sheet's colour tints the line between the groups
// of figures.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: #e0e0e0;"));
  return line;
}
}  // namespace

// The hover and pressed shades come from the same base colour: lighter(112) brightens it by 12%
// and darker(115) darkens it by 15%.
QString elevatedButtonStyle(std::optional<QColor> colour) {
  const QColor c = colour.value_or(primaryColor);
  return QStringLiteral(
             "QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
             " padding: 8px 16px; font-weight: 600; }"
             "QPushButton:hover { background: %2; }"
             "QPushButton:pressed { background: %3; }")
      .arg(c.name(), c.lighter(112).name(), c.darker(115).name());
}

// The amount label is named "amount" so that setRowAmount can find it later and rewrite it in
// place; callers rename the row itself, not this label.
QWidget* calculationValues(const QString& label, const QString& amount, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(6);
  // The fixed width of 100 keeps the amounts of every row lined up under one another.
  auto* name = text(label + QStringLiteral(": "), {.size = 15}, row);
  name->setFixedWidth(100);
  layout->addWidget(name);
  layout->addWidget(new Dirhams(QString(), kGrey, 22, 22, row), 0, Qt::AlignVCenter);
  auto* value = text(amount, {.weight = 600, .size = 26}, row);
  value->setObjectName(QStringLiteral("amount"));
  layout->addWidget(value);
  layout->addStretch(1);
  return row;
}

QString transactionText(const QDateTime& at) {
  // QDateTime keeps milliseconds, so the microsecond digits never appear.
  return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Three cases. Card, online and other pay the total, with no received or change. Cash at or above
// the total pays the total and gives change. Cash below the total pays what was handed over, and
// is allowed only with a customer. For example, total 100 and received 60 with a customer gives
// paid 60 and no change; without a customer, allowed is false.
PaymentOutcome settlePayment(const Payment& payment, double total, bool hasCustomer) {
  PaymentOutcome out;
  if (payment.method != PaymentMethod::cash) {
    out.paid = total;  // card, online and other are taken in full
    return out;
  }
  // No amount typed means exact cash, so a total of 37.35 counts as 37.35 received and 0.00
  // change.
  const double received = payment.received.value_or(total);
  out.received = received;
  if (received >= total) {
    out.paid = total;
    // The change is summed through DecimalSum and rounded to two places before it returns to
    // double. Received 50 and total 37.35 give 12.65.
    DecimalSum change;
    change.add(received);
    change.add(-total);
    out.change = change.value().roundedTo(2).toDouble();
    return out;
  }
  // Short: the rest stays on the customer's account; without a customer
  // there is nobody to owe it.
  out.allowed = hasCustomer;
  // A negative amount typed still records nothing paid rather than a negative payment.
  out.paid = std::max(0.0, received);
  out.change = 0.0;
  return out;
}

// An empty, whitespace-only or non-numeric field gives nullopt rather than 0, so callers can tell
// "nothing typed" from a typed zero.
std::optional<double> numberIn(const QLineEdit* field) {
  bool ok = false;
  const double v = field->text().trimmed().toDouble(&ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}

// Only notes strictly above the total qualify, and the loop stops at four. A total of 37.35 gives
// 50, 100, 200 and 500. A total of 600 gives only 1000. A total of 1000 or more gives none.
std::vector<double> quickCashAmounts(double total) {
  std::vector<double> out;
  for (double note : {5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0}) {
    if (note > total) out.push_back(note);
    if (out.size() == 4) break;
  }
  return out;
}

namespace {
// Every amount shown is fixed to two decimals, so 12.5 reads "12.50".
QString money(double v) { return QString::number(v, 'f', 2); }

// The row does nothing when it has no "amount" label, which can happen only for rows not built by
// calculationValues.
void setRowAmount(QWidget* row, double amount) {
  if (auto* label = row->findChild<QLabel*>(QStringLiteral("amount"))) label->setText(money(amount));
}

}  // namespace

// A failed settings read is logged, and the remaining defaults stand: the method stays empty, the
// rate 0, tax shown, and bill discounts on. A failed customer read leaves no customer, so short
// cash is then refused.
CheckoutWidget::CheckoutWidget(AppContext& context, std::vector<BillItemModel> lines,
                               std::function<void(const SavedSale&)> onSaved, std::function<void()> close,
                               QWidget* parent)
    : QWidget(parent),
      context_(context),
      lines_(std::move(lines)),
      onSaved_(std::move(onSaved)),
      close_(std::move(close)) {
  setObjectName(QStringLiteral("checkoutWidget"));
  AppData& data = context.data();
  try {
    customer_ = data.customers().getCurrentCustomer();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading the current customer: " << e.what();
  }
  // The discount field defaults to shown, so it still appears when any read before the
  // pricing-settings call throws.
  bool billDiscounts = true;
  try {
    const TaxTerms terms = data.taxConfigs().terms();
    method_ = terms.effectiveMethod();
    rate_ = terms.ratePercent;
    chargesTax_ = terms.enabled;
    billDiscounts = data.priceDiscountConfigs().enableInvoiceLevelDiscounts();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the settings: " << e.what();
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 20);
  column->setSpacing(4);
  subtotalRow_ = calculationValues(QStringLiteral("Subtotal"), money(0), this);
  subtotalRow_->setObjectName(QStringLiteral("checkoutSubtotal"));
  discountRow_ = calculationValues(QStringLiteral("Discount"), money(0), this);
  discountRow_->setObjectName(QStringLiteral("checkoutDiscount"));
  // The rate in this label is fixed when the dialog opens; recompute changes only the amount.
  taxRow_ =
      calculationValues(QStringLiteral("VAT (") + formatNumberToFixed(rate_) + QStringLiteral("%)"), money(0), this);
  taxRow_->setObjectName(QStringLiteral("checkoutTax"));
  totalRow_ = calculationValues(QStringLiteral("Total"), money(0), this);
  totalRow_->setObjectName(QStringLiteral("checkoutTotal"));
  column->addWidget(subtotalRow_);
  column->addWidget(discountRow_);
  column->addWidget(divider(this));
  column->addWidget(taxRow_);
  // When tax is not charged the row is only hidden; recompute still writes its amount.
  taxRow_->setVisible(chargesTax_);
  column->addWidget(divider(this));
  column->addWidget(totalRow_);

  // When bill discounts are off, discount_ and discountKind_ stay null, and billDiscount() then
  // returns an empty discount.
  if (billDiscounts) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* label = text(QStringLiteral("Bill discount"), {.size = 13}, this);
    discount_ = new QLineEdit(this);
    discount_->setObjectName(QStringLiteral("billDiscount"));
    discount_->setPlaceholderText(QStringLiteral("0"));
    discount_->setFixedWidth(110);
    usePriceFormatter(discount_);
    excludeFromScans(discount_);
    discountKind_ = new QComboBox(this);
    discountKind_->setObjectName(QStringLiteral("billDiscountKind"));
    discountKind_->addItem(QStringLiteral("AED"));
    discountKind_->addItem(QStringLiteral("%"));
    row->addWidget(label);
    row->addWidget(discount_);
    row->addWidget(discountKind_);
    row->addStretch(1);
    column->addWidget(br(8, this));
    column->addLayout(row);
    // Each keystroke or kind change reprices the whole bill, so the figures follow the field as it
    // is typed.
    connect(discount_, &QLineEdit::textChanged, this, [this] { recompute(); });
    connect(discountKind_, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
  }

  // Payment.
  column->addWidget(br(10, this));
  auto* methodsRow = new QHBoxLayout();
  methodsRow->setSpacing(6);
  // The order of this table must match kOrder in setPaymentMethod, which maps methods_[i] to
  // kOrder[i].
  const struct {
    PaymentMethod method;
    const char* label;
    Qt::Key key;
    const char* name;
  } kMethods[] = {{PaymentMethod::cash, "Cash", Qt::Key_F5, "payCash"},
                  {PaymentMethod::card, "Card", Qt::Key_F6, "payCard"},
                  {PaymentMethod::online, "Online", Qt::Key_F7, "payOnline"},
                  {PaymentMethod::other, "Other", Qt::Key_F8, "payOther"}};
  for (const auto& m : kMethods) {
    const QString keyName = QKeySequence(m.key).toString();
    auto* b = new QPushButton(QString::fromLatin1(m.label) + QStringLiteral(" (") + keyName + QLatin1Char(')'), this);
    b->setObjectName(QString::fromLatin1(m.name));
    // The buttons are checkable but not grouped. A click toggles the clicked button first, then
    // setPaymentMethod sets every button's state, so the chosen one ends up checked.
    b->setCheckable(true);
    b->setAutoDefault(false);
    // Without focus, a click leaves the cursor in the amount-received field.
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #bdbdbd; border-radius: 8px; padding: 4px 10px; }"
                                    "QPushButton:checked { background: %1; color: white; border-color: %1; }")
                         .arg(primaryColor.name()));
    const PaymentMethod method = m.method;
    connect(b, &QPushButton::clicked, this, [this, method] { setPaymentMethod(method); });
    // The key and the button reach the same setPaymentMethod, so F5–F8 and clicks behave alike.
    auto* shortcut = new QShortcut(QKeySequence(m.key), this);
    connect(shortcut, &QShortcut::activated, this, [this, method] { setPaymentMethod(method); });
    methods_.push_back(b);
    methodsRow->addWidget(b);
  }
  column->addLayout(methodsRow);

  cashPanel_ = new QWidget(this);
  cashPanel_->setObjectName(QStringLiteral("cashPanel"));
  auto* cash = new QVBoxLayout(cashPanel_);
  cash->setContentsMargins(0, 6, 0, 0);
  cash->setSpacing(6);
  auto* receivedRow = new QHBoxLayout();
  receivedRow->addWidget(text(QStringLiteral("Amount received"), {.size = 13}, cashPanel_));
  received_ = new QLineEdit(cashPanel_);
  received_->setObjectName(QStringLiteral("amountReceived"));
  received_->setFixedWidth(140);
  usePriceFormatter(received_);
  excludeFromScans(received_);
  // Larger than the dialog's text, whether the program's font is sized in
  // pixels (as the theme sizes it) or in points.
  QFont big = received_->font();
  // pixelSize() is -1 when the font is sized in points, so the other branch scales the point size.
  // For example, 14 px becomes qRound(19.6) = 20 px.
  if (big.pixelSize() > 0) {
    big.setPixelSize(qRound(big.pixelSize() * 1.4));
  } else {
    big.setPointSizeF(big.pointSizeF() * 1.4);
  }
  received_->setFont(big);
  receivedRow->addWidget(received_);
  receivedRow->addStretch(1);
  cash->addLayout(receivedRow);
  auto* quick = new QHBoxLayout();
  quick->setSpacing(6);
  auto quickButton = [this, quick](const QString& label) {
    auto* b = new QPushButton(label, cashPanel_);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(34);
    b->setCursor(Qt::PointingHandCursor);
    quick->addWidget(b);
    return b;
  };
  // Clearing the field makes the received amount nullopt, which settlePayment treats as exact
  // cash.
  QPushButton* exact = quickButton(QStringLiteral("Exact"));
  exact->setObjectName(QStringLiteral("quickExact"));
  connect(exact, &QPushButton::clicked, this, [this] {
    received_->clear();
    received_->setFocus();
  });
  // Four buttons are made once, the most quickCashAmounts returns. recompute gives them values
  // through the "amount" property and hides those without one.
  for (int i = 0; i < 4; ++i) {
    QPushButton* b = quickButton(QString());
    connect(b, &QPushButton::clicked, this, [this, b] {
      // Setting the text fires textChanged, which updates payment_.received and reprices, just as
      // typing would.
      received_->setText(QString::number(b->property("amount").toDouble(), 'f', 2));
      received_->setFocus();
    });
    noteButtons_.push_back(b);
  }
  quick->addStretch(1);
  cash->addLayout(quick);
  auto* changeRow = new QHBoxLayout();
  changeRow->addWidget(text(QStringLiteral("Change due"), {.weight = 600, .size = 16}, cashPanel_));
  change_ = text(money(0), {.colour = kChangeGreen, .weight = 700, .size = 30}, cashPanel_);
  change_->setObjectName(QStringLiteral("changeDue"));
  changeRow->addStretch(1);
  changeRow->addWidget(change_);
  cash->addLayout(changeRow);
  column->addWidget(cashPanel_);
  // The received amount must be stored before recompute, which settles using payment_.
  connect(received_, &QLineEdit::textChanged, this, [this] {
    payment_.received = numberIn(received_);
    recompute();
  });

  message_ = text(QString(), {.colour = errorColor, .size = 13}, this);
  message_->setObjectName(QStringLiteral("checkoutMessage"));
  message_->setWordWrap(true);
  column->addWidget(message_);
  column->addWidget(br(12, this));

  // Each action button gets its shortcut only in the tooltip; the keys themselves are wired
  // further down.
  auto button = [this](const QString& label, Icon icon, std::optional<QColor> colour, const QString& key,
                       const char* name) {
    // "&" would mark a shortcut letter: doubled, it shows as itself.
    auto* b = new QPushButton(makeIcon(icon, Qt::white, 18),
                              QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setStyleSheet(elevatedButtonStyle(colour));
    b->setMinimumHeight(44);
    b->setToolTip(label + QStringLiteral(" (") + key + QLatin1Char(')'));
    // The Enter that ends a scanned code must press nothing here.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
  };
  cancel_ = button(QStringLiteral("Cancel"), Icon::Close, errorColor, QStringLiteral("Esc"), "cancelButton");
  save_ = button(QStringLiteral("Save"), Icon::Save, std::nullopt, QStringLiteral("F10"), "saveButton");
  savePrint_ =
      button(QStringLiteral("Save & Print"), Icon::Printer, std::nullopt, QStringLiteral("F12"), "savePrintButton");
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  row->addWidget(cancel_);
  row->addWidget(save_);
  row->addWidget(savePrint_);
  column->addLayout(row);
  // The receipt that "Save & Print" would print, drawn from its bytes.
  preview_ = new QPushButton(QStringLiteral("Preview"), this);
  preview_->setObjectName(QStringLiteral("previewReceipt"));
  preview_->setFlat(true);
  preview_->setAutoDefault(false);
  preview_->setFocusPolicy(Qt::NoFocus);
  column->addWidget(preview_, 0, Qt::AlignRight);
  connect(preview_, &QPushButton::clicked, this, [this] { preview(); });

  // close_ is whatever the caller passed; under checkout() it rejects the dialog.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (close_) close_();
  });
  connect(save_, &QPushButton::clicked, this, [this] { save(false); });
  connect(savePrint_, &QPushButton::clicked, this, [this] { save(true); });
  // F10 and F12 go through save(), whose first check drops any repeat once a save has begun.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(f10, &QShortcut::activated, this, [this] { save(false); });
  auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
  connect(f12, &QShortcut::activated, this, [this] { save(true); });

  // This sets the initial checked button and shows the cash panel. The dialog is not visible yet,
  // so no resize happens here.
  setPaymentMethod(PaymentMethod::cash);
  recompute();
  // Digits typed at once are the cash handed over.
  received_->setFocus();
}

// Only the lines are replaced; the payment, amount received and bill discount already entered are
// kept and repriced.
void CheckoutWidget::setLines(std::vector<BillItemModel> lines) {
  lines_ = std::move(lines);
  recompute();
}

void CheckoutWidget::setPaymentMethod(PaymentMethod method) {
  payment_.method = method;
  static constexpr PaymentMethod kOrder[] = {PaymentMethod::cash, PaymentMethod::card, PaymentMethod::online,
                                             PaymentMethod::other};
  // The loop runs over methods_, built from the four-entry table in the constructor, so kOrder[i]
  // stays in range.
  for (int i = 0; i < methods_.size(); ++i) methods_[i]->setChecked(kOrder[i] == method);
  cashPanel_->setVisible(method == PaymentMethod::cash);
  if (method == PaymentMethod::cash) received_->setFocus();
  // The dialog takes the height of what it shows now.
  if (QWidget* w = window(); w != this && w->isVisible()) w->adjustSize();
  recompute();
}

// An empty or non-numeric field counts as 0. Index 1 is the "%" entry, so "10" with "%" means 10
// percent; otherwise it means 10 dirhams off.
BillDiscount CheckoutWidget::billDiscount() const {
  BillDiscount d;
  if (discount_ == nullptr) return d;
  const double value = numberIn(discount_).value_or(0.0);
  if (discountKind_->currentIndex() == 1) {
    d.percent = value;
  } else {
    d.amount = value;
  }
  return d;
}

// This is the single place the figures, note buttons, change and message are derived; every input
// handler ends here.
void CheckoutWidget::recompute() {
  priced_ = priceBill(lines_, method_, billDiscount());
  const BillFigures& f = priced_.figures;
  setRowAmount(subtotalRow_, f.subtotal);
  setRowAmount(discountRow_, f.discount);
  // The discount row shows only when some discount applies.
  discountRow_->setVisible(f.discount != 0);
  setRowAmount(taxRow_, f.tax);
  setRowAmount(totalRow_, f.total);

  // Quick amounts for this total: the note buttons take their values.
  const std::vector<double> notes = quickCashAmounts(f.total);
  for (std::size_t i = 0; i < static_cast<std::size_t>(noteButtons_.size()); ++i) {
    QPushButton* b = noteButtons_[static_cast<qsizetype>(i)];
    b->setVisible(i < notes.size());
    if (i < notes.size()) {
      b->setText(QString::number(notes[i], 'f', 0));
      b->setProperty("amount", notes[i]);
      // The object name follows the value, e.g. "quick50", so a button keeps a fixed name only
      // while its note is unchanged.
      b->setObjectName(QStringLiteral("quick") + b->text());
    }
  }

  // The message has three cases: refused short cash, the balance left on the customer's account,
  // or nothing. The middle case arises only for short cash with a customer attached. Total 100
  // with 60 received shows "40.00 left on <name>'s account".
  const PaymentOutcome outcome = settlePayment(payment_, f.total, customer_.has_value());
  change_->setText(money(outcome.change.value_or(0.0)));
  if (!outcome.allowed) {
    message_->setText(QStringLiteral("Amount received is less than the total"));
  } else if (outcome.paid < f.total) {
    message_->setText(
        QStringLiteral("%1 left on %2's account").arg(money(f.total - outcome.paid), customer_->fullName));
  } else {
    message_->clear();
  }
}

// The bill is built under the current invoice number without recording anything. Settings or
// invoice-number reads that throw propagate to the caller.
Receipt CheckoutWidget::captured() const {
  AppData& data = context_.data();
  std::optional<QString> customerId, customerName;
  if (customer_) {
    customerId = customer_->id;
    customerName = customer_->fullName;
  }
  BillModel bill =
      BillModel::create(data.invoiceConfigs().getCurrentInvoiceNumber(), customerId, customerName, priced_.lines);
  bill.taxMethod = method_;
  bill.taxRate = rate_;
  bill.discountOverall = priced_.discountOverall;
  const PaymentOutcome outcome = settlePayment(payment_, priced_.figures.total, customer_.has_value());
  bill.paymentMethod = payment_.method;
  bill.paidAmount = outcome.paid;
  bill.amountReceived = outcome.received;
  bill.changeGiven = outcome.change;
  return receiptOfBill(bill, data);
}

// A failed receipt build shows a red snack and leaves the dialog open.
void CheckoutWidget::preview() {
  try {
    showReceiptPreview(context_.dialogs(), this, captured());
  } catch (const std::exception& e) {
    snack(this, QStringLiteral("No preview: ") + QString::fromUtf8(e.what()), errorColor);
  }
}

void CheckoutWidget::save(bool andPrint) {
  // The save button is disabled once a save passes validation, so only one record per dialog
  // reaches the store.
  if (!save_->isEnabled()) return;  // one save per dialog
  // Repricing first makes sure the request matches the latest typed discount and lines.
  recompute();
  const PaymentOutcome outcome = settlePayment(payment_, priced_.figures.total, customer_.has_value());
  // A refused save keeps both buttons enabled and returns focus to the cash field so the amount
  // can be corrected.
  if (!outcome.allowed) {
    received_->setFocus();
    return;  // the message says why
  }
  // Both buttons are disabled before recording, so a second press or key during the write returns
  // at once.
  save_->setEnabled(false);
  savePrint_->setEnabled(false);
  AppData& data = context_.data();
  SaleRequest request;
  request.lines = priced_.lines;
  request.customer = customer_;
  request.taxMethod = method_;
  request.taxRate = rate_;
  request.discountOverall = priced_.discountOverall;
  const BillDiscount discount = billDiscount();
  // The percent is recorded only when a percent discount was entered and actually reduced the
  // bill.
  if (discount.percent && priced_.discountOverall != 0) request.discountPercent = discount.percent;
  request.paymentMethod = payment_.method;
  request.paidAmount = outcome.paid;
  request.amountReceived = outcome.received;
  request.changeGiven = outcome.change;
  // This is a placeholder bill, replaced by the recorded one; the failure path returns before
  // using it.
  SavedSale sale{BillModel::create(QString(), std::nullopt, std::nullopt, {}), {}, std::nullopt};
  try {
    SaleDB::Recorded recorded = data.sales().record(request);
    sale.bill = std::move(recorded.bill);
    sale.done = recorded.done;
  } catch (const std::exception& e) {
    // The dialog is about to close, so the banner goes on its parent window and falls back to this
    // panel when there is none.
    QWidget* host = window()->parentWidget() ? window()->parentWidget() : this;
    snack(host, QStringLiteral("Bill not saved: ") + QString::fromUtf8(e.what()), errorColor);
    if (close_) close_();
    return;
  }
  if (andPrint) {
    try {
      sale.print = receiptOfBill(sale.bill, data);
    } catch (const std::exception& e) {
      // The bill is stored; its receipt still prints, with the default layout.
      qDebug().noquote() << "Error reading the receipt settings: " << e.what();
      // The stored bill still gets a receipt, built from default store details and settings.
      sale.print = Receipt::fromBill(sale.bill, ReceiptStore{}, ReceiptSettings{});
    }
  }
  // onSaved runs while the dialog is still open, so its caller sees the sale before the dialog
  // closes.
  if (onSaved_) onSaved_(sale);
  if (close_) close_();
}

// The dialog lives on this stack frame. The QPointer makes close_ do nothing once the dialog is
// destroyed, and `lines` is copied into the panel.
void checkout(AppContext& context, QWidget* parent, const std::vector<BillItemModel>& lines,
              std::function<void(const SavedSale&)> onSaved, std::function<void(CheckoutWidget*)> opened) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("checkoutDialog"));
  dialog.setWindowTitle(QStringLiteral("Checkout"));
  dialog.setModal(true);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* title = text(QStringLiteral("Checkout"), {.weight = 700, .size = 22}, &dialog);
  title->setContentsMargins(24, 16, 24, 0);
  layout->addWidget(title);
  QPointer<QDialog> guard(&dialog);
  auto* widget = new CheckoutWidget(
      context, lines, std::move(onSaved),
      [guard] {
        if (guard) guard->reject();
      },
      &dialog);
  layout->addWidget(widget);
  dialog.setMinimumWidth(520);
  // `opened` gets the panel before exec blocks, so the caller can push setLines updates while the
  // dialog is open.
  if (opened) opened(widget);
  context.dialogs().exec(dialog);
}
