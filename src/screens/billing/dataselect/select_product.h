// The product search: every product, filtered by name or barcode as the
// cashier types.
#pragma once

#include <functional>
#include <vector>

#include "db/product.h"
#include "models/product.h"
#include "screens/billing/dataselect/pick_list.h"

class AppContext;

class SelectProduct : public PickList {
  Q_OBJECT
 public:
  // onChosen gets the tapped (or Enter-chosen) product.
  SelectProduct(AppContext& context, std::function<void(const Product&)> onChosen, QWidget* parent = nullptr);

 private:
  // Each product is listed by name and barcode (the model's rows) and read
  // in full, by its id, when chosen.
  std::vector<QString> ids_;
};

// Opens "Select Product" over `parent`; onChosen gets the product and a
// function that closes the dialog (it does not close by itself).
void searchProduct(AppContext& context, QWidget* parent,
                   std::function<void(const Product&, const std::function<void()>& close)> onChosen,
                   std::function<bool()> scanInProgress = {});
