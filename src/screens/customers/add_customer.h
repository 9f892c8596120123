// The add-customer dialog.
#pragma once

#include "screens/customers/customer_form.h"

class AddCustomerWidget : public CustomerForm {
  Q_OBJECT
 public:
  AddCustomerWidget(AppContext& context, OnSaved onAdd, QWidget* parent = nullptr)
      : CustomerForm(context, QStringLiteral("Add Customer"), std::nullopt, QStringLiteral("Failed to add cusotmer"),
                     std::move(onAdd), parent) {}
};

// Opens the add dialog; `onAdd` runs with the new customer once it is stored.
void showAddCustomerDialog(AppContext& context, QWidget* parent, CustomerForm::OnSaved onAdd);
