// The store details form: name, address, phone and e-mail, read from the
// settings when the form is built and stored when "Save" is pressed.
#pragma once

#include <QWidget>

class OutlinedTextField;
class SubmitButton;

class StoreSettings : public QWidget {
  Q_OBJECT
 public:
  explicit StoreSettings(QWidget* parent = nullptr);

  OutlinedTextField* nameField() const { return name_; }
  OutlinedTextField* addressField() const { return address_; }
  OutlinedTextField* phoneField() const { return phone_; }
  OutlinedTextField* emailField() const { return email_; }
  SubmitButton* saveButton() const { return save_; }

  // What "Save" does: hands the four texts as typed to the settings (which
  // trim, check and normalise them) and confirms with a banner.
  void save();

 private:
  OutlinedTextField* name_;
  OutlinedTextField* address_;
  OutlinedTextField* phone_;
  OutlinedTextField* email_;
  SubmitButton* save_;
};
