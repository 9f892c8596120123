// The pricing page: three switches, stored by "Save Changes".
#pragma once

#include <QWidget>

class AppContext;
class SubmitButton;
class Switch;

class PriceDiscountsSettings : public QWidget {
  Q_OBJECT
 public:
  explicit PriceDiscountsSettings(AppContext& context, QWidget* parent = nullptr);

  Switch* manualPriceSwitch() const { return manual_; }
  Switch* productDiscountSwitch() const { return product_; }
  Switch* invoiceDiscountSwitch() const { return invoice_; }
  SubmitButton* saveButton() const { return save_; }

  // Reads all three switches at the moment it runs and stores them together; a toggle alone does
  // not write anything.
  void save();

 private:
  AppContext& context_;
  Switch* manual_;
  Switch* product_;
  Switch* invoice_;
  SubmitButton* save_;
};
