// The edit-customer dialog: filled from the customer; a save replaces the
// stored record under the same id and keeps its creation time and use count.
#pragma once

#include "screens/customers/customer_form.h"

class EditCustomerWidget : public CustomerForm {
  Q_OBJECT
 public:
  EditCustomerWidget(AppContext& context, const CustomerModel& customer, OnSaved onUpdate, QWidget* parent = nullptr)
      : CustomerForm(context, QStringLiteral("Edit Customer"), customer, QStringLiteral("Failed to update customer"),
                     std::move(onUpdate), parent) {}
};

// Opens the edit dialog; `onUpdate` runs with the stored customer.
void showEditCustomerDialog(AppContext& context, QWidget* parent, const CustomerModel& customer,
                            CustomerForm::OnSaved onUpdate);
