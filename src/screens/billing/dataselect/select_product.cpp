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
              chosen = context.data().products().getProduct(ids_[std::size_t(row)]);
            } catch (const std::exception& e) {
              qDebug().noquote() << "Error loading product: " << e.what();
            }
            if (chosen && onChosen) onChosen(*chosen);
          },
          parent) {
  setObjectName(QStringLiteral("selectProduct"));
  std::vector<ProductDB::Listed> listed;
  try {
    listed = context.data().products().getProductList();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading products: " << e.what();
  }
  // The texts move into the rows: a catalogue of 100,000 products is listed
  // without a second copy of each.
  ids_.reserve(listed.size());
  std::vector<PickListModel::Row> rows;
  rows.reserve(listed.size());
  for (ProductDB::Listed& p : listed) {
    ids_.push_back(std::move(p.id));
    // The name and the barcode are searched (the keys left to the model).
    rows.push_back({std::move(p.name), std::move(p.barcode), {}, false});
  }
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
