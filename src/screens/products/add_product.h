// The add form and its launcher.
#pragma once

#include "screens/products/product_form.h"

class AddProduct : public ProductForm {
  Q_OBJECT
 public:
  AddProduct(AppContext& context, std::vector<Category> categories, OnSaved onSaved, QWidget* parent = nullptr)
      : ProductForm(context, std::move(categories), std::move(onSaved), std::nullopt, parent) {}
};

// Opens the modal dialog "Add New Product" holding AddProduct; `onSaved`
// runs with the product once it is stored, then "Product Added" shows.
void addProduct(AppContext& context, QWidget* parent, const std::vector<Category>& categories,
                ProductForm::OnSaved onSaved);
