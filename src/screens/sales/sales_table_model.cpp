/*
 * Serves one page of bills from BillDB to the sales table. setPage reads the total count, clamps
 * the page number, fetches that page's bills and turns each one into a BillRow of display strings
 * and icons. page_bills_ and rows_ stay index-aligned, so view row i is rows_[i] for display and
 * page_bills_[i] for bill(). data answers the display, icon and alignment roles from the
 * precomputed rows alone, without going back to the database.
 */
#include "screens/sales/sales_table_model.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <chrono>
#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/dirhams.h"
#include "components/common/snack.h"
#include "components/common/text.h"
#include "db/app_data.h"
#include "db/sales_export.h"
#include "screens/app_context.h"
#include "screens/sales/bill_details.h"
#include "screens/sales/export_range_dialog.h"
#include "utils/date_time.h"
#include "utils/int.h"

SalesTableModel::SalesTableModel(const BillDB& bills, QObject* parent) : QAbstractTableModel(parent), bills_(bills) {
  // Page 1 is loaded at once, so the model has rows before any view attaches; a failed load leaves
  // it empty.
  setPage(1);
}

int SalesTableModel::pageCount() const {
  // Ceiling division with a floor of one: no bills gives 1 page, and with kPageSize 50, 101 bills
  // give 3. Uses total_ from the last successful load.
  return static_cast<int>(std::max<qint64>(1, (total_ + kPageSize - 1) / kPageSize));
}

bool SalesTableModel::setPage(int page) {
  try {
    const qint64 total = bills_.totalCount();
    // Computed from the fresh count rather than total_, so the clamp follows the database's
    // current size.
    const int pages = static_cast<int>(std::max<qint64>(1, (total + kPageSize - 1) / kPageSize));
    // Out-of-range requests land on the nearest page: 0 becomes 1, and a page past the end becomes
    // the last one.
    const int chosen = std::clamp(page, 1, pages);
    std::vector<BillModel> bills = bills_.getPaginatedBills(chosen, kPageSize);
    std::vector<BillRow> rows;
    rows.reserve(bills.size());
    for (const BillModel& b : bills) rows.push_back(rowOf(b));
    // The rows are built before the reset starts, so if the fetch or the conversion throws, the
    // model keeps its previous page and state.
    beginResetModel();
    total_ = total;
    page_ = chosen;
    page_bills_ = std::move(bills);
    rows_ = std::move(rows);
    endResetModel();
    return true;
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Error loading bills: ") + QString::fromUtf8(e.what());
    return false;
  }
}

std::optional<BillRow> SalesTableModel::getRow(int index) const {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return std::nullopt;
  return rows_[static_cast<std::size_t>(index)];
}

const BillModel* SalesTableModel::bill(int index) const {
  if (index < 0 || index >= static_cast<int>(page_bills_.size())) return nullptr;
  // The pointer refers into page_bills_ and is valid only until the next setPage replaces it.
  return &page_bills_[static_cast<std::size_t>(index)];
}

// With a total of 100, paid 40 is Partial and paid 0 or less is Unpaid; a zero total with nothing
// paid counts as Paid.
QString SalesTableModel::paymentStatus(double paid, double total) {
  // Comparisons with NaN are false, so a value that is not a number falls
  // through to "Unpaid".
  if (paid >= total) return QStringLiteral("Paid");
  if (paid > 0 && paid < total) return QStringLiteral("Partial");
  return QStringLiteral("Unpaid");
}

QString SalesTableModel::paymentLabel(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::cash: return QStringLiteral("Cash");
    case PaymentMethod::card: return QStringLiteral("Card");
    case PaymentMethod::online: return QStringLiteral("Online");
    // other, like any value outside the listed cases, falls through to "Unknown".
    case PaymentMethod::other: break;
  }
  return QStringLiteral("Unknown");
}

Icon SalesTableModel::paymentIcon(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::cash: return Icon::Money;
    case PaymentMethod::card: return Icon::CreditCard;
    case PaymentMethod::online: return Icon::Payment;
    case PaymentMethod::other: break;
  }
  return Icon::HelpCircle;
}

QString SalesTableModel::deliveryLabel(DeliveryType d) {
  switch (d) {
    case DeliveryType::delivery: return QStringLiteral("Delivery");
    case DeliveryType::pickup: return QStringLiteral("Pickup");
    // inShop, and any value not listed, falls through to "In-Store".
    case DeliveryType::inShop: break;
  }
  return QStringLiteral("In-Store");
}

Icon SalesTableModel::deliveryIcon(DeliveryType d) {
  switch (d) {
    case DeliveryType::delivery: return Icon::LocalShipping;
    case DeliveryType::pickup: return Icon::Storefront;
    case DeliveryType::inShop: break;
  }
  return Icon::Store;
}

BillRow SalesTableModel::rowOf(const BillModel& bill) {
  BillRow r;
  r.billNo = bill.billNo;
  // A bill without a customer name shows an empty cell.
  r.customer = bill.customerName.value_or(QString());
  r.paymentMethod = paymentLabel(bill.paymentMethod);
  r.paymentIcon = paymentIcon(bill.paymentMethod);
  r.deliveryType = deliveryLabel(bill.deliveryType);
  r.deliveryIcon = deliveryIcon(bill.deliveryType);
  // The total is computed once and used both for the cell text and for the status.
  const double total = bill.figures().total;
  r.total = formatNumberToFixed(total);
  r.paymentStatus = paymentStatus(bill.paidAmount, total);
  // For returns, the status computed above is overwritten; a return with no stored original number
  // reads just "Return of ".
  if (bill.isReturn()) {
    // A credit note: marked with the bill it refunds, where a sale shows
    // whether it was paid.
    r.paymentStatus = QStringLiteral("Return of ") + bill.returnOfBillNo.value_or(QString());
  }
  r.createdAt = formatDateTime(bill.createdAt());
  return r;
}

int SalesTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SalesTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant SalesTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const BillRow& r = rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case BillNo: return r.billNo;
      case Customer: return r.customer;
      case Payment: return r.paymentMethod;
      case Delivery: return r.deliveryType;
      case Total: return r.total;
      case Status: return r.paymentStatus;
      case CreatedAt: return r.createdAt;
      // The Actions cell carries the label text, which BillRowDelegate paints as the button.
      case Actions: return QStringLiteral("Details");
      default: return {};
    }
  }
  if (role == IconRole) {
    // The icon goes to the view as its integer value under the custom IconRole; other columns have
    // no icon.
    if (index.column() == Payment) return static_cast<int>(r.paymentIcon);
    if (index.column() == Delivery) return static_cast<int>(r.deliveryIcon);
    return {};
  }
  if (role == Qt::TextAlignmentRole) {
    // Payment, Delivery and Actions are centred and every other column is left-aligned, matching
    // headerData.
    if (index.column() == Payment || index.column() == Delivery || index.column() == Actions)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}

QVariant SalesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    // Titles follow Column order; the bounds check below keeps an out-of-range section from
    // reading past the array.
    static const char* const titles[] = {"Bill No.", "Customer",       "Payment Method", "Delivery Type",
                                         "Total",    "Payment Status", "Created At",     "Actions"};
    if (section >= 0 && section < ColumnCount) return QString::fromLatin1(titles[section]);
  }
  if (role == Qt::TextAlignmentRole) {
    if (section == Payment || section == Delivery || section == Actions)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
  return {};
}
