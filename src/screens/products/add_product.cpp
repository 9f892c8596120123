/*
 * Builds the add form on the heap and hands it to runProductDialog with the add title and
 * confirmation text.
 */
#include "screens/products/add_product.h"

void addProduct(AppContext& context, QWidget* parent, const std::vector<Category>& categories,
                ProductForm::OnSaved onSaved) {
  auto* form = new AddProduct(context, categories, std::move(onSaved));
  runProductDialog(context, parent, QStringLiteral("Add New Product"), form, QStringLiteral("Product Added"));
}
