/*
 * Opens an empty customer form in a modal dialog titled "Add Customer".
 */
#include "screens/customers/add_customer.h"

void showAddCustomerDialog(AppContext& context, QWidget* parent, CustomerForm::OnSaved onAdd) {
  runCustomerDialog(context, parent, QStringLiteral("Add Customer"), new AddCustomerWidget(context, std::move(onAdd)));
}
