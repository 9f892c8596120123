// The customer form shared by the add and the edit dialog: name, address,
// phone, e-mail, tax number and type. The name is required; a phone or an
// e-mail, when given, must pass the same checks as the store's own; the
// texts are stored as typed. The dialog closes only once the save has
// landed; a failed save keeps it open with a red banner. Enter moves from
// field to field and saves from the last one; Esc asks before discarding
// typed changes.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "models/customer.h"

class AppContext;
class FormKeys;
class OutlinedTextField;
class QComboBox;
class QLabel;
class QPushButton;
class SubmitButton;

class CustomerForm : public QWidget {
  Q_OBJECT
 public:
  using OnSaved = std::function<void(const CustomerModel&)>;

  OutlinedTextField* nameField() const { return name_; }
  OutlinedTextField* addressField() const { return address_; }
  OutlinedTextField* phoneField() const { return phone_; }
  OutlinedTextField* emailField() const { return email_; }
  OutlinedTextField* taxNumberField() const { return taxNumber_; }
  QComboBox* typeBox() const { return type_; }
  SubmitButton* submitButton() const { return submit_; }
  // "Archive Customer" or "Restore Customer" in the edit dialog; null when adding.
  QPushButton* archiveButton() const { return archive_; }
  // Archives the edited customer (status inactive), or restores an archived one.
  void toggleArchived();
  QString nameMessage() const;
  // The rule messages shown now, top to bottom.
  QStringList messages() const;
  FormKeys* keys() const { return keys_; }
  bool hasChanges() const;

  void submit();

  // The message a phone or e-mail text gets; empty when it may be stored.
  static QString phoneRule(const QString& phone);
  static QString emailRule(const QString& email);

 Q_SIGNALS:
  void saved(const CustomerModel& customer);

 protected:
  // editing: the customer the edit dialog changes (its id, creation time and
  // use count are kept); none for a new customer.
  CustomerForm(AppContext& context, const QString& heading, std::optional<CustomerModel> editing, QString failureText,
               OnSaved onSaved, QWidget* parent);

 private:
  AppContext& context_;
  std::optional<CustomerModel> editing_;
  QString failureText_;
  OnSaved onSaved_;
  bool saving_ = false;
  OutlinedTextField* name_;
  OutlinedTextField* address_;
  OutlinedTextField* phone_;
  OutlinedTextField* email_;
  OutlinedTextField* taxNumber_;
  QComboBox* type_;
  QLabel* nameMsg_;
  QLabel* phoneMsg_;
  QLabel* emailMsg_;
  FormKeys* keys_;
  QStringList opened_;
  SubmitButton* submit_;
  QPushButton* archive_ = nullptr;
  QStringList snapshot() const;
};

// Runs a customer form in a modal dialog through the dialog seam.
void runCustomerDialog(AppContext& context, QWidget* parent, const QString& title, CustomerForm* form);
