// The customer search: every customer, newest first, filtered by name,
// phone or e-mail; the current customer's row is tinted and ticked.
#pragma once

#include <functional>
#include <vector>

#include "models/customer.h"
#include "screens/billing/dataselect/pick_list.h"

class AppContext;

class SelectCustomer : public PickList {
  Q_OBJECT
 public:
  SelectCustomer(AppContext& context, std::function<void(const CustomerModel&)> onChosen, QWidget* parent = nullptr);
  const std::vector<CustomerModel>& customers() const { return customers_; }

 private:
  std::vector<CustomerModel> customers_;
};

// Opens "Select Customer" over `parent`; onChosen gets the customer and a
// function that closes the dialog.
void selectCustomer(AppContext& context, QWidget* parent,
                    std::function<void(const CustomerModel&, const std::function<void()>& close)> onChosen,
                    std::function<bool()> scanInProgress = {});
