// The customer panel beside the totals: the customer attached to the bill
// (the main box key "curCustomer"), redrawn whenever that key changes, with
// a button that opens the customer search.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "store/norv.h"

class AppContext;
class QLabel;
class QPushButton;

class BillCustomer : public QWidget {
  Q_OBJECT
 public:
  // onSelect: what "Select Customer" and "Change Customer" do.
  BillCustomer(AppContext& context, std::function<void()> onSelect, QWidget* parent = nullptr);

  // Reads the current customer and redraws.
  void refresh();

  bool hasCustomer() const { return hasCustomer_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* addressLabel() const { return address_; }
  QLabel* phoneLabel() const { return phone_; }
  QPushButton* selectButton() const { return select_; }
  QPushButton* changeButton() const { return change_; }

 private:
  AppContext& context_;
  bool hasCustomer_ = false;
  QLabel* name_;
  QLabel* address_;
  QLabel* phone_;
  QPushButton* select_;
  QPushButton* change_;
};
