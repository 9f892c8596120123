// The store details form: name, address, phone and e-mail, read from the
// settings when the form is built and stored when "Save" is pressed.
#pragma once

#include <QWidget>

class AppContext;
class OutlinedTextField;
class SubmitButton;

class StoreSettings : public QWidget {
  Q_OBJECT
 public:
  explicit StoreSettings(AppContext& context, QWidget* parent = nullptr);

  OutlinedTextField* nameField() const { return name_; }
  OutlinedTextField* addressField() const { return address_; }
  OutlinedTextField* phoneField() const { return phone_; }
  OutlinedTextField* emailField() const { return email_; }
  SubmitButton* saveButton() const { return save_; }

  // What "Save" does: hands the four texts as typed to the settings (which
  // trim, check and normalise them) and, once the writes have landed, shows
  // "Store Settings Updated" when every value was stored, or a red banner
  // naming the fields typed that were not ("Not saved: Phone, Email") or the
  // write's failure. A blank phone or e-mail keeps the stored one unnamed.
  void save();

 private:
  AppContext& context_;
  OutlinedTextField* name_;
  OutlinedTextField* address_;
  OutlinedTextField* phone_;
  OutlinedTextField* email_;
  SubmitButton* save_;
};
