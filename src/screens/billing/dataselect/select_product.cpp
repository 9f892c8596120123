#include "screens/billing/dataselect/select_product.h"

#include <QDebug>
#include <QDialog>
#include <QPointer>

#include <exception>
#include <optional>

#include "db/app_data.h"
#include "screens/app_context.h"

SelectProduct::SelectProduct(AppContext& context, std::function<void(const Product&)> onChosen, QWidget* parent)
    : PickList(
          QStringLiteral("Select Product"), QStringLiteral("Search Product"),
          [this, &context, onChosen = std::move(onChosen)](int row) {
            // A copy: the callback may close the dialog and delete this list.
            std::optional<Product> chosen;
            try {
              chosen = context.data().products().getProduct(products_[std::size_t(row)].id);
            } catch (const std::exception& e) {
              qDebug().noquote() << "Error loading product: " << e.what();
            }
            if (chosen && onChosen) onChosen(*chosen);
          },
          parent) {
  setObjectName(QStringLiteral("selectProduct"));
  try {
    products_ = context.data().products().getProductList();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading products: " << e.what();
  }
  std::vector<PickListModel::Row> rows;
  rows.reserve(products_.size());
  for (const ProductDB::Listed& p : products_) rows.push_back({p.name, p.barcode, {p.name, p.barcode}, false});
  model()->setRows(std::move(rows));
}

void searchProduct(AppContext& context, QWidget* parent,
                   std::function<void(const Product&, const std::function<void()>& close)> onChosen,
                   std::function<bool()> scanInProgress) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("productSearchDialog"));
  QPointer<QDialog> guard(&dialog);
  auto close = [guard] {
    if (guard) guard->accept();
  };
  auto* body = new SelectProduct(
      context,
      [onChosen = std::move(onChosen), close](const Product& p) {
        if (onChosen) onChosen(p, close);
      },
      &dialog);
  body->scanInProgress = std::move(scanInProgress);
  runPickDialog(context, parent, QStringLiteral("Select Product"), body, dialog);
}
