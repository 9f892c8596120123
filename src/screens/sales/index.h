// The sales history: every stored bill, newest first, 50 to a page, with the
// bill's details (and a reprint of its receipt) and an export of a date range
// to a CSV file.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "components/widgets/icons.h"
#include "db/bill.h"
#include "models/bill.h"

class AppContext;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class SalesCsvExport;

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
class BillDataSource : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { BillNo, Customer, Payment, Delivery, Total, Status, CreatedAt, Actions, ColumnCount };
  enum Role { IconRole = Qt::UserRole + 1 };
  static constexpr int kPageSize = 50;

  // `bills` must outlive the model. Reads the first page.
  explicit BillDataSource(const BillDB& bills, QObject* parent = nullptr);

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

// Paints the icon-and-label cells centred, the total with the dirham sign and
// the "Details" button of each row; a click on the button emits
// detailsClicked.
class BillRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // Where the "Details" button sits in a cell.
  static QRect buttonRect(const QRect& cell);

 Q_SIGNALS:
  void detailsClicked(int row);
};

class SalesIndex : public QWidget {
  Q_OBJECT
 public:
  explicit SalesIndex(AppContext& context, QWidget* parent = nullptr);
  ~SalesIndex() override;

  BillDataSource* source() const { return source_; }
  // Shows the bill of the page's row `row` in the details dialog.
  void showDetails(int row);
  // Asks for a date range and a file, then writes the CSV in slices.
  void exportCsv();
  bool exporting() const { return static_cast<bool>(export_); }

 private:
  void goToPage(int page);
  void updatePager();
  void exportSlice();
  void endExport(bool cancelled);

  AppContext& ctx_;
  BillDataSource* source_;
  QTableView* table_;
  QLabel* empty_;
  QLabel* count_;
  QLabel* pageLabel_;
  QPushButton* first_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* last_;
  QPushButton* exportButton_;
  QWidget* progressRow_;
  QProgressBar* progress_;
  QLabel* progressText_;
  std::unique_ptr<SalesCsvExport> export_;
  QTimer exportTimer_;
};
