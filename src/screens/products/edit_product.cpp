/*
 * Builds the edit form filled from the given product and hands it to runProductDialog with the
 * edit title and the update confirmation text.
 */
#include "screens/products/edit_product.h"

void editProduct(AppContext& context, QWidget* parent, const std::vector<Category>& categories,
                 ProductForm::OnSaved onSaved, const Product& product) {
  auto* form = new EditProduct(context, categories, std::move(onSaved), product);
  runProductDialog(context, parent, QStringLiteral("Edit New Product"), form, QStringLiteral("Product Updated"));
}
