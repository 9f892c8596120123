// The price and discount of one bill line, as the pricing settings allow
// them: a new unit price ("Allow Manual Price Change") and a line discount
// as an amount or a percentage ("Enable Product Level Discounts").
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "calculations/bill_calculation.h"
#include "models/bill_items.h"

class AppContext;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct LinePriceChange {
  std::optional<double> unitPrice;       // set when the price field is shown and changed
  std::optional<LineDiscount> discount;  // set when the discount field is shown
};

class LinePriceWidget : public QWidget {
  Q_OBJECT
 public:
  LinePriceWidget(const BillItemModel& line, bool allowPrice, bool allowDiscount,
                  std::function<void(const LinePriceChange&)> onApply, QWidget* parent = nullptr);

  QLineEdit* priceField() const { return price_; }
  QLineEdit* discountField() const { return discount_; }
  QComboBox* discountKind() const { return kind_; }
  QPushButton* applyButton() const { return apply_; }
  QLabel* messageLabel() const { return message_; }
  // What "Apply" does: refuses a price that is not a number above zero.
  void apply();

 private:
  BillItemModel line_;
  std::function<void(const LinePriceChange&)> onApply_;
  QLineEdit* price_ = nullptr;
  QLineEdit* discount_ = nullptr;
  QComboBox* kind_ = nullptr;
  QPushButton* apply_;
  QLabel* message_;
};

// Opens the dialog titled "Price and Discount" over `parent` through the
// dialog seam; "Apply" hands the change to onApply and closes.
void showLinePriceDialog(AppContext& context, QWidget* parent, const BillItemModel& line, bool allowPrice,
                         bool allowDiscount, std::function<void(const LinePriceChange&)> onApply);
