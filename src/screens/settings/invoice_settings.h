// The invoice page: prefix, start number, the number the next bill gets,
// title and footer, then the credit notes' series (prefix, start number, the
// number the next return gets) on the left; the display switches on the right.
#pragma once

#include <QWidget>

class AppContext;
class OutlinedTextField;
class SubmitButton;
class Switch;

class InvoiceSettings : public QWidget {
  Q_OBJECT
 public:
  explicit InvoiceSettings(AppContext& context, QWidget* parent = nullptr);

  OutlinedTextField* prefixField() const { return prefix_; }
  OutlinedTextField* startField() const { return start_; }
  OutlinedTextField* currentField() const { return current_; }
  OutlinedTextField* titleField() const { return title_; }
  OutlinedTextField* footerField() const { return footer_; }
  Switch* showDateSwitch() const { return showDate_; }
  Switch* showItemCodeSwitch() const { return showItemCode_; }
  Switch* showPaymentSwitch() const { return showPayment_; }
  Switch* showQrSwitch() const { return showQr_; }
  OutlinedTextField* returnPrefixField() const { return returnPrefix_; }
  OutlinedTextField* returnStartField() const { return returnStart_; }
  OutlinedTextField* returnCurrentField() const { return returnCurrent_; }
  SubmitButton* saveButton() const { return save_; }

  void save();

 private:
  AppContext& context_;
  OutlinedTextField* prefix_;
  OutlinedTextField* start_;
  OutlinedTextField* current_;
  OutlinedTextField* title_;
  OutlinedTextField* footer_;
  Switch* showDate_;
  Switch* showItemCode_;
  Switch* showPayment_;
  Switch* showQr_;
  OutlinedTextField* returnPrefix_;
  OutlinedTextField* returnStart_;
  OutlinedTextField* returnCurrent_;
  SubmitButton* save_;
};
