// The customers section: every stored customer as a card, newest first, in
// rows that wrap; "Add Customer" opens the add dialog and a tap on a card the
// edit dialog. The cards are painted by a delegate over a model of the
// customers, so thousands of customers show at once. A search field finds
// customers by name, phone or e-mail, and a filter shows the archived ones
// (status inactive), the others, or all.
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

#include "models/customer.h"

class AppContext;
class OutlinedTextField;
class QComboBox;
class QListView;
class QLabel;
class QPainter;
class QPushButton;
class QStackedWidget;

// The card of one customer (200 wide): a round avatar with the first letter
// of the name, the name and the phone ("N/A" when empty).
struct CustomerCard {
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 64;
  static QString initial(const CustomerModel& customer);
  static QString phoneText(const CustomerModel& customer);
  static bool archived(const CustomerModel& customer) { return customer.status == CustomerStatus::inactive; }
};
void singleCustomer(QPainter& painter, const QRectF& rect, const CustomerModel& customer);

class CustomerListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, PhoneRole, InitialRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  enum class Status { All, Active, Archived };
  // The customers shown (those that pass the filter), in order.
  const std::vector<CustomerModel>& customers() const { return customers_; }
  const CustomerModel& customer(int row) const { return customers_[std::size_t(row)]; }
  // Every customer held, shown or not.
  std::size_t total() const { return all_.size(); }
  void setCustomers(std::vector<CustomerModel> customers);
  void prepend(const CustomerModel& customer);
  // Every customer with the same id is replaced in its place.
  void replace(const CustomerModel& customer);
  // Shows the customers whose name, phone or e-mail holds the text (in any
  // case) and whose status the filter takes.
  void setFilter(const QString& text, Status status);
  bool passes(const CustomerModel& customer) const;

 private:
  void refilter();
  std::vector<CustomerModel> all_;
  std::vector<CustomerModel> customers_;
  QString query_;
  Status status_ = Status::All;
};

class CustomerCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CustomersIndex : public QWidget {
  Q_OBJECT
 public:
  explicit CustomersIndex(AppContext& context, QWidget* parent = nullptr);

  CustomerListModel* model() const { return model_; }
  QListView* view() const { return view_; }
  // The heading row's button (hidden while the list is empty) and the empty
  // panel's.
  QPushButton* headerAddButton() const { return headerAdd_; }
  QPushButton* emptyAddButton() const { return emptyAdd_; }
  bool showsEmptyPanel() const;
  OutlinedTextField* searchField() const { return search_; }
  QComboBox* statusFilter() const { return statusFilter_; }

  void openAdd();
  void openEdit(int row);

 private:
  void showBody();

  AppContext& context_;
  CustomerListModel* model_;
  QPushButton* headerAdd_;
  QPushButton* emptyAdd_;
  QStackedWidget* body_;
  QListView* view_;
  OutlinedTextField* search_;
  QComboBox* statusFilter_;
  QLabel* noMatch_;
};
