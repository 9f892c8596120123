// The customers section: every stored customer as a card, newest first, in
// rows that wrap; "Add Customer" opens the add dialog and a tap on a card the
// edit dialog. The cards are painted by a delegate over a model of the
// customers, so thousands of customers show at once.
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

#include "models/customer.h"

class AppContext;
class QListView;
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
};
void singleCustomer(QPainter& painter, const QRectF& rect, const CustomerModel& customer);

class CustomerListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, PhoneRole, InitialRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  const std::vector<CustomerModel>& customers() const { return customers_; }
  const CustomerModel& customer(int row) const { return customers_[std::size_t(row)]; }
  void setCustomers(std::vector<CustomerModel> customers);
  void prepend(const CustomerModel& customer);
  // Every customer with the same id is replaced in its place.
  void replace(const CustomerModel& customer);

 private:
  std::vector<CustomerModel> customers_;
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
};
