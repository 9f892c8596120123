/*
 * Opens the customer form filled from an existing customer in a modal dialog titled "Edit
 * Customer".
 */
#include "screens/customers/edit_customer.h"

void showEditCustomerDialog(AppContext& context, QWidget* parent, const CustomerModel& customer,
                            CustomerForm::OnSaved onUpdate) {
  runCustomerDialog(context, parent, QStringLiteral("Edit Customer"),
                    new EditCustomerWidget(context, customer, std::move(onUpdate)));
}
