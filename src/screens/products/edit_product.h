// The edit form and its launcher. The form is filled from the product; a
// save replaces the stored record under the same id and keeps the fields
// the form does not show.
#pragma once

#include "screens/products/product_form.h"

class EditProduct : public ProductForm {
  Q_OBJECT
 public:
  EditProduct(AppContext& context, std::vector<Category> categories, OnSaved onSaved, const Product& product,
              QWidget* parent = nullptr)
      : ProductForm(context, std::move(categories), std::move(onSaved), product, parent) {}
  // Fills the fields again from another product.
  void setProduct(const Product& product) { fill(product); }
};

// Opens the modal dialog "Edit New Product" (the program's title) holding
// EditProduct; `onSaved` runs with the stored product, then "Product
// Updated" shows.
void editProduct(AppContext& context, QWidget* parent, const std::vector<Category>& categories,
                 ProductForm::OnSaved onSaved, const Product& product);
