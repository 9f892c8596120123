/*
 * Shows one stored bill in a dialog. BillLinesModel presents the bill's lines to a read-only
 * table, taking each line's tax and total from the shared lineTaxShown and lineTotalShown.
 * BillDetailsDialog keeps its own copy of the bill and builds, top to bottom, the facts grid, a
 * returns label, the lines table, the totals and a button row; the tax label, the receipt and the
 * list of returns are each read under a catch that logs and falls back. Printing a reprint and
 * printing a just-recorded return both go through printBill, which builds the receipt with
 * receiptOf, disables Print and reports the outcome in status_ from an asynchronous callback.
 */
#include "screens/sales/bill_details.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/dirhams.h"
#include "components/common/receipt_preview.h"
#include "components/common/snack.h"
#include "components/common/text.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/sales/index.h"
#include "screens/sales/return_items.h"
#include "services/checkout_print.h"
#include "services/thermal_print.h"
#include "utils/clock.h"
#include "utils/date_time.h"
#include "utils/int.h"

// --- BillLinesModel ---------------------------------------------------------

BillLinesModel::BillLinesModel(std::vector<BillItemModel> lines, QString taxLabel, QObject* parent)
    : QAbstractTableModel(parent), lines_(std::move(lines)), taxLabel_(std::move(taxLabel)) {}

// Both static helpers only delegate to the shared lineTotalShown and lineTaxShown; the table's Tax
// and Total columns go through them.
double BillLinesModel::lineTotal(const BillItemModel& line) { return lineTotalShown(line); }

double BillLinesModel::lineTax(const BillItemModel& line) { return lineTaxShown(line); }

int BillLinesModel::rowCount(const QModelIndex& parent) const {
  // A flat table: any valid parent is a child index, and children have no rows.
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int BillLinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant BillLinesModel::data(const QModelIndex& index, int role) const {
  // An invalid index or a row past the end yields an empty QVariant rather than reading outside
  // lines_.
  if (!index.isValid() || index.row() >= static_cast<int>(lines_.size())) return {};
  const BillItemModel& l = lines_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      // The number is the 1-based position, so row 0 shows "1".
      case Number: return QString::number(index.row() + 1);
      case Item: return l.name;
      case Barcode: return l.barcode;
      // The formatted quantity, one space, then the unit text as stored on the line.
      case Quantity: return formatNumberToFixed(l.quantity) + QLatin1Char(' ') + l.unit;
      case Price: return formatNumberToFixed(l.price);
      case Tax: return formatNumberToFixed(lineTax(l));
      case LineTotal: return formatNumberToFixed(lineTotal(l));
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole) {
    // Relies on the enum's order: every column from Quantity onwards (Quantity, Price, Tax,
    // LineTotal) is numeric and aligned right.
    if (index.column() >= Quantity) return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}

QVariant BillLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only column headers have text; the dialog hides the vertical header anyway.
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    switch (section) {
      case Number: return QStringLiteral("#");
      case Item: return QStringLiteral("Item");
      case Barcode: return QStringLiteral("Barcode");
      case Quantity: return QStringLiteral("Qty");
      case Price: return QStringLiteral("Price");
      // The tax column takes the configured label, "VAT" when reading it failed.
      case Tax: return taxLabel_;
      case LineTotal: return QStringLiteral("Total");
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole) {
    if (section >= Quantity) return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}

// --- BillDetailsDialog ------------------------------------------------------

namespace {

// Returns read() or, when it throws a std::exception, `fallback`; `what` already ends in ": ", so
// the log line is it followed by the exception's text.
template <class T>
T readOr(T fallback, const char* what, auto read) {
  try {
    return read();
  } catch (const std::exception& e) {
    qDebug().noquote() << QString::fromLatin1(what) + QString::fromUtf8(e.what());
    return fallback;
  }
}

}  // namespace

BillDetailsDialog::BillDetailsDialog(AppContext& context, const BillModel& bill, QWidget* parent)
    : QDialog(parent), ctx_(context), bill_(bill) {
  setObjectName(QStringLiteral("billDetails"));
  setWindowTitle(QStringLiteral("Bill ") + bill_.billNo);
  resize(760, 560);
  // The service is parented to the dialog, so it lives as long as the dialog; printBill hands it
  // to the free printReceipt.
  service_ = new PrinterService(&ctx_.printers(), this);

  // If the tax configs throw, the label falls back to "VAT".
  const QString taxLabel = readOr<QString>(
      QStringLiteral("VAT"), "Error reading the tax label: ", [this] { return ctx_.data().taxConfigs().taxLabel(); });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);

  auto* title = text(QStringLiteral("Bill ") + bill_.billNo, {std::nullopt, 600, 20}, this);
  title->setObjectName(QStringLiteral("detailsTitle"));
  column->addWidget(title);

  // Facts of the bill in two columns of label and value.
  auto* facts = new QGridLayout;
  facts->setHorizontalSpacing(16);
  facts->setVerticalSpacing(6);
  const QColor grey(110, 110, 110);
  // Each fact column uses two grid columns, the label at col*2 and the value at col*2+1, so the
  // two fact columns occupy grid columns 0 to 3; values can be selected with the mouse for
  // copying.
  auto fact = [&](int row, int col, const QString& label, const QString& value, const QString& name) {
    facts->addWidget(text(label, {grey, std::nullopt, 14}, this), row, col * 2);
    QLabel* v = text(value, {std::nullopt, 500, 14}, this);
    v->setObjectName(name);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    facts->addWidget(v, row, col * 2 + 1);
  };
  // The row is formatted by the sales table's own function, so date, payment, delivery and status
  // read as they do in the list.
  const BillRow row = SalesTableModel::rowOf(bill_);
  fact(0, 0, QStringLiteral("Invoice No."), bill_.billNo, QStringLiteral("detailsBillNo"));
  fact(1, 0, QStringLiteral("Date"), row.createdAt, QStringLiteral("detailsDate"));
  // A missing name and an empty one both show "No customer".
  fact(2, 0, QStringLiteral("Customer"),
       bill_.customerName && !bill_.customerName->isEmpty() ? *bill_.customerName : QStringLiteral("No customer"),
       QStringLiteral("detailsCustomer"));
  fact(0, 1, QStringLiteral("Payment Method"), row.paymentMethod, QStringLiteral("detailsPayment"));
  fact(1, 1, QStringLiteral("Delivery Type"), row.deliveryType, QStringLiteral("detailsDelivery"));
  fact(2, 1, QStringLiteral("Payment Status"), row.paymentStatus, QStringLiteral("detailsStatus"));
  // Only the value columns stretch, so labels stay as narrow as their text.
  facts->setColumnStretch(1, 1);
  facts->setColumnStretch(3, 1);
  column->addLayout(facts);

  // A return names the bill it returns; a sold bill the returns made of it.
  returns_ = text(returnsText(), {grey, std::nullopt, 13}, this);
  returns_->setObjectName(QStringLiteral("detailsReturns"));
  returns_->setWordWrap(true);
  // Hidden while empty, which happens only for a sold bill with no returns or whose returns
  // couldn't be read.
  returns_->setVisible(!returns_->text().isEmpty());
  column->addWidget(returns_);

  auto* lines = new QTableView(this);
  lines->setObjectName(QStringLiteral("detailsLines"));
  // The model gets its own copy of the lines and is owned by the view.
  lines->setModel(new BillLinesModel(bill_.items, taxLabel, lines));
  lines->verticalHeader()->hide();
  lines->verticalHeader()->setDefaultSectionSize(34);
  lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lines->setSelectionMode(QAbstractItemView::NoSelection);
  lines->setFocusPolicy(Qt::NoFocus);
  lines->setShowGrid(false);
  lines->setAlternatingRowColors(true);
  QHeaderView* header = lines->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Every column fits its contents except Item, which takes what width is left.
  header->setSectionResizeMode(BillLinesModel::Item, QHeaderView::Stretch);
  header->setMinimumHeight(36);
  lines->setStyleSheet(QStringLiteral("QTableView { border: 1px solid #e0e0e0; border-radius: 6px; background: white;"
                                      " alternate-background-color: #f7faf7; }"
                                      "QHeaderView::section { background-color: %1; color: white; font-weight: 600;"
                                      " border: none; padding: 0 8px; }")
                           .arg(primaryColor.name()));
  column->addWidget(lines, 1);

  // Totals, right-aligned.
  auto* totals = new QGridLayout;
  // The empty stretching column 0 pushes labels and amounts to the right edge.
  totals->setColumnStretch(0, 1);
  totals->setHorizontalSpacing(16);
  totals->setVerticalSpacing(4);
  int r = 0;
  // `r` is captured by reference and advances one grid row per call, so rows appear in call order;
  // `strong` draws the row larger and the amount in the primary colour.
  auto total = [&](const QString& label, double value, const QString& name, bool strong = false) {
    totals->addWidget(text(label, {grey, strong ? 600 : 400, strong ? 16.0 : 14.0}, this), r, 1, Qt::AlignRight);
    auto* amount = new Dirhams(formatNumberToFixed(value), strong ? std::optional<QColor>(primaryColor) : std::nullopt,
                               strong ? 18 : 14, strong ? 16 : 12, this);
    amount->setObjectName(name);
    totals->addWidget(amount, r, 2, Qt::AlignRight);
    ++r;
  };
  const BillFigures f = bill_.figures();
  total(QStringLiteral("Subtotal"), f.subtotal, QStringLiteral("detailsSubtotal"));
  // The discount row shows only when nonzero, the tax row unless the bill's tax method is "none".
  if (f.discount != 0) total(QStringLiteral("Discount"), f.discount, QStringLiteral("detailsDiscount"));
  if (bill_.taxMethod != QStringLiteral("none")) total(taxLabel, f.tax, QStringLiteral("detailsTax"));
  total(QStringLiteral("Total"), f.total, QStringLiteral("detailsTotal"), true);
  total(QStringLiteral("Paid"), bill_.paidAmount, QStringLiteral("detailsPaid"));
  // Received shows whenever it was stored; Change only when stored and nonzero.
  if (bill_.amountReceived) total(QStringLiteral("Received"), *bill_.amountReceived, QStringLiteral("detailsReceived"));
  if (bill_.changeGiven && *bill_.changeGiven != 0)
    total(QStringLiteral("Change"), *bill_.changeGiven, QStringLiteral("detailsChange"));
  column->addLayout(totals);

  // Empty until a print is started; the stretch gives it the row's spare width left of the
  // buttons.
  status_ = text(QString(), {std::nullopt, std::nullopt, 13}, this);
  status_->setObjectName(QStringLiteral("printStatus"));
  status_->setWordWrap(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  print_ = new QPushButton(makeIcon(Icon::Printer, primaryColor, 18), QStringLiteral("Print Receipt"), this);
  print_->setObjectName(QStringLiteral("printReceipt"));
  print_->setMinimumHeight(36);
  connect(print_, &QPushButton::clicked, this, [this] { printReceipt(); });
  auto* preview = new QPushButton(QStringLiteral("Preview"), this);
  preview->setObjectName(QStringLiteral("previewReceipt"));
  preview->setMinimumHeight(36);
  // The preview is built from this bill's receipt at click time, so it reflects the settings
  // stored then.
  connect(preview, &QPushButton::clicked, this, [this] { showReceiptPreview(ctx_.dialogs(), this, receipt()); });
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("closeDetails"));
  close->setMinimumHeight(36);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(preview);
  // Only a sold bill gets a return button; for a return, return_ stays nullptr.
  if (!bill_.isReturn()) {
    return_ = new QPushButton(QStringLiteral("Return items"), this);
    return_->setObjectName(QStringLiteral("returnItemsButton"));
    return_->setMinimumHeight(36);
    connect(return_, &QPushButton::clicked, this, [this] { openReturn(); });
    buttons->addWidget(return_);
  }
  buttons->addWidget(print_);
  buttons->addWidget(close);
  column->addLayout(buttons);
}

BillDetailsDialog::~BillDetailsDialog() = default;

Receipt BillDetailsDialog::receipt() const { return receiptOf(bill_); }

Receipt BillDetailsDialog::receiptOf(const BillModel& bill) const {
  // The bill as it was sold: its number, time, own rate (none known for
  // bills stored before the rate was kept with them) and figures.
  try {
    // receiptOfBill reads store and receipt settings and may throw.
    return receiptOfBill(bill, ctx_.data());
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the receipt settings: " << e.what();
    // With default-constructed store and settings the bill can still be previewed and printed.
    return Receipt::fromBill(bill, ReceiptStore{}, ReceiptSettings{});
  }
}

QString BillDetailsDialog::returnsText() const {
  // A return shows the number of the bill it came from, or just "Return of " when that isn't
  // stored.
  if (bill_.isReturn()) return QStringLiteral("Return of ") + bill_.returnOfBillNo.value_or(QString());
  std::vector<BillModel> returns;
  try {
    // A failure leaves the list empty, so the text becomes empty and the label hides.
    returns = ctx_.data().bills().returnsOf(bill_.id);
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the bill's returns: " << e.what();
  }
  QStringList parts;
  for (const BillModel& r : returns) {
    QStringList items;
    // A return's quantities are negative and shown negated; 'g' with 10 digits drops trailing
    // zeros, so -2 shows as "2" and -1.5 as "1.5".
    for (const auto& l : r.items) items << l.name + QStringLiteral(" x ") + QString::number(-l.quantity, 'g', 10);
    parts << r.billNo + QStringLiteral(" (") + items.join(QStringLiteral(", ")) + QStringLiteral("): ") +
                 formatNumberToFixed(r.figures().total);
  }
  // For example "Returned: " then each return as its number, "(item x 2, item x 1)", ": " and its
  // total, the returns joined by "; ".
  return parts.isEmpty() ? QString() : QStringLiteral("Returned: ") + parts.join(QStringLiteral("; "));
}

void BillDetailsDialog::openReturn() {
  ReturnItemsDialog dialog(ctx_, bill_, this);
  // Nothing changes unless the return dialog was accepted and reports a recorded return.
  if (ctx_.dialogs().exec(dialog) != QDialog::Accepted || !dialog.recorded()) return;
  returns_->setText(returnsText());
  // Shown even when the label was hidden, since the recorded return now appears in its text.
  returns_->setVisible(true);
  snack(this, QStringLiteral("Returned: ") + dialog.recorded()->billNo, primaryColor);
  // The new return's receipt prints with the drawer allowed, for the refund.
  printBill(*dialog.recorded(), true);
}

void BillDetailsDialog::printReceipt() { printBill(bill_, false); }

void BillDetailsDialog::printBill(const BillModel& bill, bool mayOpenDrawer) {
  Receipt printed = receiptOf(bill);
  // A reprint never opens the drawer; otherwise the stored setting decides.
  if (!mayOpenDrawer) printed.settings.openDrawer = false;
  // Print stays disabled until the callback runs, so a second print can't start in the meantime.
  print_->setEnabled(false);
  status_->setStyleSheet(QString());
  status_->setText(QStringLiteral("Printing…"));
  // The callback may run after the dialog has closed and been destroyed; the QPointer is then null
  // and the callback does nothing.
  QPointer<BillDetailsDialog> self(this);
  ::printReceipt(printed, ctx_.data().print(), *service_, [self](const PrintResult& result) {
    if (!self) return;
    self->print_->setEnabled(true);
    if (result.ok) {
      self->status_->setStyleSheet(QStringLiteral("color: %1;").arg(primaryColor.name()));
      self->status_->setText(QStringLiteral("Receipt sent to the printer"));
    } else {
      self->status_->setStyleSheet(QStringLiteral("color: %1;").arg(errorColor.name()));
      self->status_->setText(QStringLiteral("Not printed: ") + result.error);
      // A failure is shown both in the status line and as a snack in the error colour.
      snack(self, QStringLiteral("Not printed: ") + result.error, errorColor);
    }
  });
}
