// The totals panel below the bill table: the subtotal, the tax and the total
// the customer pays (the same figures the checkout dialog and the receipt
// show), and the "Checkout" and "Clear" buttons, both disabled while the
// bill is empty.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "models/bill_items.h"

class AppContext;
class Dirhams;
class QLabel;
class QPushButton;

class BillingSummary : public QWidget {
  Q_OBJECT
 public:
  // The tax rate is read once, here; the tax label each time the panel is
  // drawn.
  BillingSummary(AppContext& context, std::function<void()> onCheckout, std::function<void()> onClear,
                 QWidget* parent = nullptr);

  void setLines(const std::vector<BillItemModel>& lines);

  double taxRate() const { return rate_; }
  QPushButton* checkoutButton() const { return checkout_; }
  QPushButton* clearButton() const { return clear_; }
  QString subtotalText() const;
  QString taxText() const;
  QString discountText() const;
  QString grandTotalText() const;
  QString taxLabelText() const;

 private:
  QString readTaxLabel() const;

  AppContext& context_;
  double rate_ = 0.0;
  bool chargesTax_ = true;
  QLabel* discountLabel_;
  Dirhams* discount_;
  QLabel* taxLabel_;
  Dirhams* subtotal_;
  Dirhams* tax_;
  Dirhams* total_;
  QPushButton* checkout_;
  QPushButton* clear_;
};
