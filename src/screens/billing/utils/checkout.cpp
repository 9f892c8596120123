/*
 * Implements the checkout dialog and the helpers the till shares with it. The CheckoutWidget
 * constructor reads the current customer, the bill figures and the receipt data from settings and
 * the clock, then lays out the amount rows and the Cancel, Save and Save & Print buttons with F10
 * and F12 shortcuts. save draws an invoice number, skipping any that spentNumber reports, writes
 * the bill, chains a durability completion through makeDurable and clears the current customer,
 * then passes the SavedSale to onSaved and closes. checkout hosts the widget in a modal QDialog
 * whose close callback rejects it.
 */
#include "screens/billing/utils/checkout.h"

#include <QDebug>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/dirhams.h"
#include "components/common/snack.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "utils/int.h"

namespace {
const QColor kGrey{117, 117, 117};

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: #e0e0e0;"));
  return line;
}
}  // namespace

QString elevatedButtonStyle(std::optional<QColor> colour) {
  const QColor c = colour.value_or(primaryColor);
  return QStringLiteral(
             "QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
             " padding: 8px 16px; font-weight: 600; }"
             "QPushButton:hover { background: %2; }"
             "QPushButton:pressed { background: %3; }")
      .arg(c.name(), c.lighter(112).name(), c.darker(115).name());
}

QWidget* calculationValues(const QString& label, const QString& amount, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(6);
  auto* name = text(label + QStringLiteral(": "), {.size = 15}, row);
  // The fixed label width lines up the amounts of all rows in one column.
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

norv::Completion<> makeDurable(AppData& data, const norv::Completion<>& billWritten) {
  // The flush is queued behind the bill's write on the bills box, so once it
  // completes the bill is on stable storage. The UI thread never waits: the
  // result arrives as a completion like the write's own.
  norv::Completion<> flushed = data.boxes().bills->flush();
  norv::Completion<> durable;
  // The completions are captured by value. A failed write fails durable with its own error without
  // looking at the flush; only after a successful write does the flush's result decide.
  billWritten.then([billWritten, flushed, durable] {
    if (std::exception_ptr e = billWritten.error()) return durable.fail(e);
    flushed.then([flushed, durable] {
      if (std::exception_ptr e = flushed.error()) return durable.fail(e);
      durable.complete();
    });
  });
  // Returned before either completion has finished; callers chain on it.
  return durable;
}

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
  // Figures and receipt are computed once here; later changes to the lines do not reach this
  // dialog.
  figures_ = billFigures(lines_);
  receipt_.lines = QList<BillItemModel>(lines_.begin(), lines_.end());
  try {
    receipt_.storeAddress = data.storeConfigs().storeAddress();
    receipt_.businessTaxNumber = data.taxConfigs().businessTaxNumber();
    receipt_.taxRate = data.taxConfigs().defaultTaxRate();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the settings: " << e.what();
  }
  // The time is taken when the dialog opens, not when the sale is saved.
  receipt_.transactionText = transactionText(context.clock().now());
  receipt_.subtotal = figures_.subtotal;
  receipt_.tax = figures_.tax;
  receipt_.total = figures_.total;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 20);
  column->setSpacing(4);
  auto* subtotal = calculationValues(QStringLiteral("Subtotal"), QString::number(figures_.subtotal, 'f', 2), this);
  subtotal->setObjectName(QStringLiteral("checkoutSubtotal"));
  auto* tax = calculationValues(
      QStringLiteral("VAT (") + formatNumberToFixed(receipt_.taxRate) + QStringLiteral("%)"),
      QString::number(figures_.tax, 'f', 2), this);
  tax->setObjectName(QStringLiteral("checkoutTax"));
  auto* total = calculationValues(QStringLiteral("Total"), QString::number(figures_.total, 'f', 2), this);
  total->setObjectName(QStringLiteral("checkoutTotal"));
  column->addWidget(subtotal);
  column->addWidget(divider(this));
  column->addWidget(tax);
  column->addWidget(divider(this));
  column->addWidget(total);
  column->addWidget(br(16, this));

  auto button = [this](const QString& label, Icon icon, std::optional<QColor> colour, const QString& key,
                       const char* name) {
    // "&" would mark a shortcut letter: doubled, it shows as itself.
    auto* b = new QPushButton(makeIcon(icon, Qt::white, 18), QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setStyleSheet(elevatedButtonStyle(colour));
    b->setMinimumHeight(44);
    // The tooltip uses the label without escaping, for example "Save & Print (F12)".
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

  // Cancel only calls close_; nothing is saved or cleared.
  connect(cancel_, &QPushButton::clicked, this, [this] { if (close_) close_(); });
  connect(save_, &QPushButton::clicked, this, [this] { save(false); });
  connect(savePrint_, &QPushButton::clicked, this, [this] { save(true); });
  // The shortcuts belong to this widget's window, and both go through save, whose guard lets only
  // the first one act.
  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(f10, &QShortcut::activated, this, [this] { save(false); });
  auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
  connect(f12, &QShortcut::activated, this, [this] { save(true); });
}

void CheckoutWidget::save(bool andPrint) {
  if (!save_->isEnabled()) return;  // one save per dialog
  // Both save buttons are disabled before any work, and they are never enabled again, even when
  // the save fails.
  save_->setEnabled(false);
  savePrint_->setEnabled(false);
  AppData& data = context_.data();
  SavedSale sale{BillModel::create(QString(), std::nullopt, std::nullopt, {}), {}, {}, {}, std::nullopt};
  try {
    InvoiceConfigs::DrawnNumber drawn = data.invoiceConfigs().drawNextInvoiceNumber();
    // Redraws while spentNumber reports the number as used, at most 1000 times; with no
    // spentNumber the first number drawn is kept.
    for (int tries = 0; spentNumber && spentNumber(drawn.text) && tries < 1000; ++tries)
      drawn = data.invoiceConfigs().drawNextInvoiceNumber();
    // The counter write of the last draw, the one whose number the bill carries.
    sale.counterWritten = drawn.counterWritten;
    sale.bill = BillModel::create(drawn.text, customer_ ? std::optional<QString>(customer_->id) : std::nullopt,
                                  customer_ ? std::optional<QString>(customer_->fullName) : std::nullopt, lines_);
    // The write is not awaited: only a throw raised here reaches the catch, while a later failure
    // arrives through written and durable.
    sale.written = data.bills().saveBill(sale.bill);
    sale.durable = makeDurable(data, sale.written);
    // Reached only after the write has been issued; any throw before it leaves the current
    // customer in place.
    data.customers().removeCurrentCustomer();
  } catch (const std::exception& e) {
    // The banner goes on the window under the dialog, so it stays visible after the dialog closes;
    // with no such window it goes on this widget.
    QWidget* host = window()->parentWidget() ? window()->parentWidget() : this;
    snack(host, QStringLiteral("Bill not saved: ") + QString::fromUtf8(e.what()),
          errorColor);
    if (close_) close_();
    return;
  }
  // The receipt is the one captured when the dialog opened.
  if (andPrint) sale.print = receipt_;
  // onSaved runs while the dialog is still open; close_ follows.
  if (onSaved_) onSaved_(sale);
  if (close_) close_();
}

void checkout(AppContext& context, QWidget* parent, const std::vector<BillItemModel>& lines,
              std::function<void(const SavedSale&)> onSaved, std::function<bool(const QString&)> spentNumber) {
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
  // close_ rejects the dialog only while the QPointer still points at it.
  auto* widget = new CheckoutWidget(context, lines, std::move(onSaved), [guard] {
    if (guard) guard->reject();
  }, &dialog);
  // Set after construction; it is only read inside save.
  widget->spentNumber = std::move(spentNumber);
  layout->addWidget(widget);
  dialog.setMinimumWidth(460);
  context.dialogs().exec(dialog);
}
