/*
 * Lists a sold bill's lines with the quantities sold, already returned and still returnable, and
 * lets the cashier type the quantity to take back in the last column. ReturnLinesModel holds the
 * lines alongside a parallel chosen_ vector of quantities that all start at zero; picks turns the
 * nonzero ones into the request. ReturnItemsDialog builds the view, a "Return whole bill" button
 * and the refund choice. confirm computes the refund from the picked lines, asks for confirmation
 * and records the return; the dialog is accepted once the asynchronous write completes, and any
 * failing step shows its reason in the status line.
 */
#include "screens/sales/return_items.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/guarded.h"
#include "components/common/text.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "utils/int.h"

namespace {
// 'g' format with ten significant digits drops trailing zeros, so 1.5 shows as "1.5" and 2.0 as
// "2", followed by the unit.
QString quantityText(double q, const QString& unit) { return QString::number(q, 'g', 10) + QLatin1Char(' ') + unit; }
// Used for the "As paid" entry and for the confirmation text; here the other method reads "Other".
QString paymentName(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::cash: return QStringLiteral("Cash");
    case PaymentMethod::card: return QStringLiteral("Card");
    case PaymentMethod::online: return QStringLiteral("Online");
    case PaymentMethod::other: return QStringLiteral("Other");
  }
  return {};
}
}  // namespace

// --- ReturnLinesModel -------------------------------------------------------

ReturnLinesModel::ReturnLinesModel(std::vector<ReturnableLine> lines, QObject* parent)
    : QAbstractTableModel(parent), lines_(std::move(lines)), chosen_(lines_.size(), 0.0) {}

int ReturnLinesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int ReturnLinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ReturnLinesModel::data(const QModelIndex& index, int role) const {
  // The row is bounds-checked against lines_ before indexing.
  if (!index.isValid() || index.row() >= static_cast<int>(lines_.size())) return {};
  const auto row = static_cast<std::size_t>(index.row());
  const ReturnableLine& l = lines_[row];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case Item: return l.line.name;
      case Sold: return quantityText(l.sold, l.line.unit);
      case Returned: return quantityText(l.returned, l.line.unit);
      case Left: return quantityText(l.left(), l.line.unit);
      // Shows the quantity picked so far, without its unit.
      case Return: return QString::number(chosen_[row], 'g', 10);
      default: return {};
    }
  }
  // The edit role gives the raw number for the editor to start from.
  if (role == Qt::EditRole && index.column() == Return) return chosen_[row];
  if (role == Qt::TextAlignmentRole && index.column() != Item)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  return {};
}

bool ReturnLinesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != Return) return false;
  bool ok = false;
  // The value is read through its text and trimmed, so both typed strings and numeric variants are
  // accepted.
  const double q = value.toString().trimmed().toDouble(&ok);
  const auto row = static_cast<std::size_t>(index.row());
  // Nothing below zero or above what is left is taken.
  if (!ok || !(q >= 0) || q > lines_[row].left() + 1e-9) return false;
  chosen_[row] = q;
  Q_EMIT dataChanged(index, index);
  return true;
}

Qt::ItemFlags ReturnLinesModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Only the Return cell of a line with something left is editable; fully returned lines stay
  // read-only.
  if (index.isValid() && index.column() == Return && lines_[static_cast<std::size_t>(index.row())].left() > 0)
    f |= Qt::ItemIsEditable;
  return f;
}

QVariant ReturnLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case Item: return QStringLiteral("Item");
    case Sold: return QStringLiteral("Sold");
    case Returned: return QStringLiteral("Returned");
    // The Left column is headed "Returnable".
    case Left: return QStringLiteral("Returnable");
    case Return: return QStringLiteral("Return");
    default: return {};
  }
}

void ReturnLinesModel::returnAll() {
  // Overwrites every earlier pick, including quantities typed by hand.
  for (std::size_t i = 0; i < lines_.size(); ++i) chosen_[i] = lines_[i].left();
  // A single dataChanged covers the whole Return column; it is skipped for an empty model, where
  // rowCount() - 1 would be -1.
  if (!lines_.empty()) Q_EMIT dataChanged(index(0, Return), index(rowCount() - 1, Return));
}

std::vector<ReturnPick> ReturnLinesModel::picks() const {
  std::vector<ReturnPick> out;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (chosen_[i] > 0) out.push_back({lines_[i].line.id, chosen_[i]});
  return out;
}

// --- ReturnItemsDialog ------------------------------------------------------

ReturnItemsDialog::ReturnItemsDialog(AppContext& context, const BillModel& sold, QWidget* parent)
    : QDialog(parent), ctx_(context), sold_(sold) {
  setObjectName(QStringLiteral("returnItems"));
  setWindowTitle(QStringLiteral("Return items"));
  resize(640, 420);
  std::vector<ReturnableLine> lines;
  try {
    // If the earlier returns cannot be read, the dialog opens with no lines and the error is only
    // logged.
    lines = returnableLines(sold_, ctx_.data().bills().returnsOf(sold_.id));
  } catch (const std::exception& e) {
    qWarning().noquote() << "Error reading the bill's returns: " << e.what();
  }
  auto* column = new QVBoxLayout(this);
  column->addWidget(text(QStringLiteral("Return items of ") + sold_.billNo, {std::nullopt, 600, 18}, this));

  model_ = new ReturnLinesModel(std::move(lines), this);
  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("returnLines"));
  view_->setModel(model_);
  view_->verticalHeader()->hide();
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  view_->horizontalHeader()->setSectionResizeMode(ReturnLinesModel::Item, QHeaderView::Stretch);
  view_->setEditTriggers(QAbstractItemView::AllEditTriggers);
  column->addWidget(view_, 1);

  auto* row = new QHBoxLayout;
  all_ = new QPushButton(QStringLiteral("Return whole bill"), this);
  all_->setObjectName(QStringLiteral("returnAll"));
  connect(all_, &QPushButton::clicked, this, [this] { model_->returnAll(); });
  row->addWidget(all_);
  row->addStretch(1);
  row->addWidget(text(QStringLiteral("Refund"), {}, this));
  refund_ = new QComboBox(this);
  refund_->setObjectName(QStringLiteral("refundMethod"));
  // Index 0 refunds by the sale's own method and index 1 in cash; confirm depends on this order.
  refund_->addItem(QStringLiteral("As paid (") + paymentName(sold_.paymentMethod) + QLatin1Char(')'));
  refund_->addItem(QStringLiteral("Cash"));
  row->addWidget(refund_);
  column->addLayout(row);

  status_ = text(QString(), {errorColor, std::nullopt, 13}, this);
  status_->setObjectName(QStringLiteral("returnStatus"));
  status_->setWordWrap(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  confirm_ = new QPushButton(QStringLiteral("Confirm Return"), this);
  confirm_->setObjectName(QStringLiteral("confirmReturn"));
  connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
  buttons->addWidget(cancel);
  buttons->addWidget(confirm_);
  column->addLayout(buttons);
}

void ReturnItemsDialog::fail(const QString& why) {
  // Re-enables Confirm, which confirm disables while a write is pending, so the cashier can try
  // again.
  confirm_->setEnabled(true);
  status_->setText(QStringLiteral("Not returned: ") + why);
}

void ReturnItemsDialog::confirm() {
  ReturnRequest request;
  request.billId = sold_.id;
  request.lines = model_->picks();
  request.refundInCash = refund_->currentIndex() == 1;
  std::vector<BillItemModel> lines;
  try {
    // The return lines are rebuilt from the returns stored now and the current picks; any
    // exception ends in fail with its message.
    lines = returnLines(sold_, ctx_.data().bills().returnsOf(sold_.id), request.lines);
  } catch (const std::exception& e) {
    return fail(QString::fromUtf8(e.what()));
  }
  // Negated so the amount in the question is the money paid back, derived from the return lines'
  // total.
  const double refund = -figuresOf(lines).total;
  const QString method = request.refundInCash ? QStringLiteral("Cash") : paymentName(sold_.paymentMethod);
  const auto answer = ctx_.dialogs().message(this, QMessageBox::Question, QStringLiteral("Return items"),
                                             QStringLiteral("Refund AED %1 by %2 for the items returned of %3?")
                                                 .arg(formatNumberToFixed(refund), method, sold_.billNo),
                                             QMessageBox::Yes | QMessageBox::No);
  // Answering No leaves the dialog open with the picks as they were.
  if (answer != QMessageBox::Yes) return;
  // An initial value is needed only because recorded is assigned inside the try; recordReturn's
  // result replaces it.
  SaleDB::Recorded recorded{BillModel::create(QString(), std::nullopt, std::nullopt, {}), {}};
  try {
    recorded = ctx_.data().sales().recordReturn(request);
  } catch (const std::exception& e) {
    return fail(QString::fromUtf8(e.what()));
  }
  // Disabled until the completion arrives, so the same return cannot be confirmed twice while it
  // is being written.
  confirm_->setEnabled(false);
  status_->setText(QString());
  // A copy of the completion is captured so the callback can read its error.
  const norv::Completion<> done = recorded.done;
  onDone(done, this, [this, done, bill = recorded.bill] {
    if (std::exception_ptr error = done.error()) {
      try {
        // Rethrown to recover the message of a std::exception; any other thrown type gets a
        // generic reason.
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
      } catch (...) {
        return fail(QStringLiteral("the write failed"));
      }
    }
    // recorded_ is set before accept, so a caller reading recorded() after the dialog closes sees
    // the stored return.
    recorded_ = bill;
    accept();
  });
}
