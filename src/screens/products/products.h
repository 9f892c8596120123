// The catalogue section: every stored product as a card in a wrapping grid,
// "Add Product" to add one and a tap on a card to edit it. The grid is a
// list view over a model of the products with a delegate that paints each
// card, so a catalogue of 100,000 products opens and scrolls quickly.
//
// Above the grid: a search field (name, barcode, category), a category
// filter, a filter by archived or not and "Low stock". What the filters look
// at is read from the store a slice at a time while the event loop is idle,
// after the grid shows; a filter used before that reads the rest first.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "models/category.h"
#include "models/product.h"
#include "screens/products/product_card.h"
#include "screens/products/product_search.h"

class AppContext;
class PictureLoader;
class OutlinedTextField;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

// The products shown, in order, and the pictures of their cards as far as
// they have been fetched. Decoding every stored product takes seconds at
// 100,000 products, so the model holds their ids and reads a product from
// the store when its card is shown, keeping recently read ones. Pictures are
// likewise asked for only when a card is painted.
class ProductListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { IdRole = Qt::UserRole + 1, PriceRole, StockRole, LowStockRole };
  // Reads one stored product (none when absent; throws when unreadable).
  using Reader = std::function<std::optional<Product>(const QString& id)>;

  ProductListModel(Reader read, PictureLoader* pictures, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  const std::vector<QString>& ids() const { return ids_; }
  // The product in `row`, read from the store unless kept.
  Product product(int row) const;

  void setIds(std::vector<QString> ids);
  // The new product first, the others after it in their order.
  void prepend(const Product& product);
  // Every product with the same id is replaced; the others keep their places.
  void replace(const Product& product);

  // The state of a card's picture; starts fetching it on first use.
  ProductCard::Picture picture(const QString& url, QImage* image) const;
  int picturesLoading() const { return loading_; }

 Q_SIGNALS:
  void pictureArrived();
  void pictureRequested();

 private:
  struct Face {
    ProductCard::Picture state = ProductCard::Picture::Loading;
    QImage image;
  };
  Reader read_;
  PictureLoader* pictures_;
  std::vector<QString> ids_;
  mutable QCache<QString, Product> kept_;
  mutable QHash<QString, Face> faces_;
  mutable int loading_ = 0;
};

// Paints ProductCard for each row.
class ProductCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ProductCardDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  int spin = 0;
};

class Products : public QWidget {
  Q_OBJECT
 public:
  explicit Products(AppContext& context, QWidget* parent = nullptr);

  // Reads the products (and the categories for the forms) from the store.
  void loadProducts();
  void loadCategories();

  // Rows read per idle turn for the search.
  static constexpr std::size_t kSearchSlice = 5000;
  OutlinedTextField* searchField() const { return search_; }
  QComboBox* categoryFilter() const { return categoryFilter_; }
  QComboBox* statusFilter() const { return statusFilter_; }
  QPushButton* lowStockButton() const { return lowStock_; }
  ProductSearch::Filter filter() const;
  // Whether the search has read every product yet.
  bool searchReady() const { return searchDone_; }
  // Shows the products that pass the filters now set.
  void applyFilter();

  ProductListModel* model() const { return model_; }
  QListView* view() const { return view_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* exportButton() const { return export_; }
  const std::vector<Category>& categories() const { return categories_; }
  bool isLoading() const { return loading_; }
  // What the body shows now: "loading", "empty" or "grid".
  QString bodyState() const;

  // "Add Product" and a tap on the card in `row`.
  void openAdd();
  void openEdit(int row);
  // "Import" and "Export".
  void openImport();
  void openExport();
  // Reads the products and the search's rows again (after an import).
  void reload();

 private:
  void showBody();
  // Reads the next slice of the search's rows; true when all are read.
  bool readSearchSlice(std::size_t max);
  void finishSearchRows();
  void fillCategoryFilter();

  AppContext& context_;
  ProductSearch searchRows_;
  bool searchDone_ = false;
  QString searchAfter_;  // the last id read
  QTimer searchReader_;
  OutlinedTextField* search_;
  QComboBox* categoryFilter_;
  QComboBox* statusFilter_;
  QPushButton* lowStock_;
  QLabel* emptyText_;
  std::vector<Category> categories_;
  bool loading_ = false;
  ProductListModel* model_;
  ProductCardDelegate* delegate_;
  QPushButton* add_;
  QPushButton* import_;
  QPushButton* export_;
  QStackedWidget* body_;
  QListView* view_;
  QTimer spinner_;
};
