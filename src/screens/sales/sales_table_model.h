// The bills of one page of the sales history as a table model, and the texts
// of one row.
#pragma once

#include <QAbstractTableModel>

#include <optional>
#include <vector>

#include "components/widgets/icons.h"
#include "db/bill.h"
#include "models/bill.h"

// The texts of one row of the sales table.
struct BillRow {
  QString billNo;
  QString customer;  // empty without a customer
  QString paymentMethod;
  Icon paymentIcon = Icon::None;
  QString deliveryType;
  Icon deliveryIcon = Icon::None;
  QString total;  // formatNumberToFixed of subtotal + tax - discount
  QString paymentStatus;
  QString createdAt;  // formatDateTime
};

// The bills of one page of the sales history as a table: one row per bill of
// the page, newest first. The bills are read when a page is chosen; the model
// keeps only that page.
class SalesTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { BillNo, Customer, Payment, Delivery, Total, Status, CreatedAt, Actions, ColumnCount };
  enum Role { IconRole = Qt::UserRole + 1 };
  static constexpr int kPageSize = 50;

  // `bills` must outlive the model. Reads the first page.
  explicit SalesTableModel(const BillDB& bills, QObject* parent = nullptr);

  // Reads page `page` (from 1; clamped to the pages there are). When the
  // bills cannot be read the failure goes to the debug log, the rows stay as
  // they were and the result is false.
  bool setPage(int page);
  int page() const { return page_; }
  int pageCount() const;
  // Every stored bill, over all pages.
  qint64 totalCount() const { return total_; }

  // The row for the index-th bill of the page, or none past its end.
  std::optional<BillRow> getRow(int index) const;
  const BillModel* bill(int index) const;

  static BillRow rowOf(const BillModel& bill);
  // "Paid", "Partial" or "Unpaid" for the paid amount against the total.
  static QString paymentStatus(double paid, double total);
  static QString paymentLabel(PaymentMethod m);
  static Icon paymentIcon(PaymentMethod m);
  static QString deliveryLabel(DeliveryType d);
  static Icon deliveryIcon(DeliveryType d);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const BillDB& bills_;
  std::vector<BillModel> page_bills_;
  std::vector<BillRow> rows_;
  int page_ = 1;
  qint64 total_ = 0;
};
