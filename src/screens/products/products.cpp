/*
 * Runs the product catalogue screen. ProductListModel holds only the ids of the listed products
 * and reads each product through its Reader when a card needs it, keeping up to kKeptProducts in a
 * cache; it fetches each picture address once through PictureLoader. ProductCardDelegate paints
 * each card, then veils archived ones and tints the one under the mouse. Products builds the
 * header, the filters and a three-page body, loads the ids and categories, and then reads the
 * search rows in idle-time slices. Any filter change first reads the remaining rows, then swaps
 * the model's ids for ProductSearch::find; adding and editing update the search rows and the model
 * together.
 */
#include "screens/products/products.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "components/widgets/spinner.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/products/add_product.h"
#include "screens/products/catalogue_import.h"
#include "screens/products/edit_product.h"
#include "services/pictures.h"

namespace {
// Enough for several screens of cards, so scrolling back reads nothing.
constexpr int kKeptProducts = 3000;
}  // namespace

// kept_ is a QCache whose maximum cost is kKeptProducts; each insert below uses the default cost
// of 1, so it holds up to 3000 products and drops the least recently used beyond that.
ProductListModel::ProductListModel(Reader read, PictureLoader* pictures, QObject* parent)
    : QAbstractListModel(parent), read_(std::move(read)), pictures_(pictures), kept_(kKeptProducts) {}

// A flat list: only the invisible root has rows.
int ProductListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(ids_.size()); }

// The row is not range-checked here, so callers must pass one in [0, rowCount()).
Product ProductListModel::product(int row) const {
  const QString& id = ids_[std::size_t(row)];
  if (const Product* p = kept_.object(id)) return *p;
  std::optional<Product> read;
  try {
    if (read_) read = read_(id);
    if (!read) qDebug().noquote() << "Error loading products: no product " + id;
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading products: " + QString::fromUtf8(e.what());
  }
  // A failed read is not cached, so the next paint of this card tries the store again.
  if (!read) {
    // Shown as an empty card; nothing in the program deletes a product.
    Product blank(QString(), QString(), 0.0, 0.0, QString(), 0, QString(), std::nullopt);
    blank.id = id;
    return blank;
  }
  // The cache owns the new copy and may evict an older product to make room.
  kept_.insert(id, new Product(*read));
  return *read;
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const {
  // Rejects invalid indexes and any index with a valid parent, returning an empty QVariant.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const Product p = product(index.row());
  switch (role) {
    case Qt::DisplayRole: return ProductCard::nameText(p);
    case Qt::ToolTipRole: return p.name;
    case IdRole: return p.id;
    case PriceRole: return ProductCard::priceText(p);
    case StockRole: return p.stock;
    case LowStockRole: return ProductCard::lowStock(p);
    default: return {};
  }
}

// A new list of ids drops every kept product, so after a filter change the cards read the store
// again; the pictures in faces_ stay.
void ProductListModel::setIds(std::vector<QString> ids) {
  beginResetModel();
  ids_ = std::move(ids);
  kept_.clear();
  endResetModel();
}

void ProductListModel::prepend(const Product& product) {
  // The views are told about row 0 and the product is cached, so its first paint needs no read. It
  // is added even when the current filter would hide it.
  beginInsertRows(QModelIndex(), 0, 0);
  ids_.insert(ids_.begin(), product.id);
  kept_.insert(product.id, new Product(product));
  endInsertRows();
}

void ProductListModel::replace(const Product& product) {
  // The cache is updated before dataChanged so the repaint gets the new copy. Every row holding
  // the id is signalled; an id not listed only updates the cache.
  kept_.insert(product.id, new Product(product));
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    if (ids_[i] != product.id) continue;
    const QModelIndex at = index(int(i));
    Q_EMIT dataChanged(at, at);
  }
}

ProductCard::Picture ProductListModel::picture(const QString& url, QImage* image) const {
  // Trimmed so that addresses differing only in surrounding spaces share one entry.
  const QString address = url.trimmed();
  if (address.isEmpty() || !pictures_) return ProductCard::Picture::Placeholder;
  auto it = faces_.find(address);
  if (it == faces_.end()) {
    // The entry is made in the Loading state before the load starts, so later paints of any card
    // with this address wait on it and do not start another fetch.
    faces_.insert(address, Face{});
    ++loading_;
    // The requested size is twice the card's picture area in each direction.
    const QSize fit(2 * (ProductCard::kSize - 20), 2 * ProductCard::kPictureHeight);
    // picture() is const because the delegate calls it while painting; the callback writes faces_
    // and loading_ through this pointer.
    auto* self = const_cast<ProductListModel*>(this);
    pictures_->load(address, fit, self, [self, address](const QImage& img, const QString& error) {
      Face& f = self->faces_[address];
      f.image = img;
      f.state = img.isNull() ? ProductCard::Picture::Failed : ProductCard::Picture::Shown;
      if (img.isNull()) qDebug().noquote() << "Picture not shown:" << address << error;
      --self->loading_;
      Q_EMIT self->pictureArrived();
    });
    // Lets the screen start the timer that turns the loading rings.
    Q_EMIT self->pictureRequested();
    return ProductCard::Picture::Loading;
  }
  // Once an entry exists its state is returned, and the image is copied out only when a target is
  // given.
  if (image) *image = it->image;
  return it->state;
}

void ProductCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const ProductListModel*>(index.model());
  // Only rows of a ProductListModel are painted.
  if (!model) return;
  const Product p = model->product(index.row());
  QImage image;
  const ProductCard::Picture picture = model->picture(p.imageUrl, &image);
  // The card is centred in the cell: a cell 20 px wider than the card puts the card 10 px in from
  // the left.
  const QRectF card(option.rect.x() + (option.rect.width() - ProductCard::kSize) / 2.0,
                    option.rect.y() + (option.rect.height() - ProductCard::kSize) / 2.0, ProductCard::kSize,
                    ProductCard::kSize);
  // spin is the angle at which the loading ring is drawn, advanced by the screen's timer.
  ProductCard::paint(*painter, card, p, picture, image, spin);
  if (!p.isActive) {
    // An archived product: veiled, with a tag across the picture.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 140));
    // A white layer at alpha 140 of 255 fades the whole card; save and restore keep these pen,
    // brush and font changes from reaching the next card.
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRectF tag(card.left() + 10, card.top() + 10, 76, 22);
    painter->setBrush(QColor(97, 97, 97));
    // A corner radius of 11 on a 22 px tall tag gives rounded pill ends.
    painter->drawRoundedRect(tag, 11, 11);
    QFont f = painter->font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    painter->setFont(f);
    painter->setPen(Qt::white);
    painter->drawText(tag, Qt::AlignCenter, QStringLiteral("Archived"));
    painter->restore();
  }
  // The view has mouse tracking on, which this hover state needs.
  if (option.state & QStyle::State_MouseOver) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor hover = primaryColor;
    hover.setAlpha(18);
    painter->setPen(Qt::NoPen);
    painter->setBrush(hover);
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->restore();
  }
}

QSize ProductCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // Every cell has the same fixed size, matching setUniformItemSizes on the view.
  return QSize(ProductCard::kSize, ProductCard::kSize);
}

Products::Products(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("products"));
  ProductDB* db = &context.data().products();
  // The reader keeps a pointer to the product store, which must outlive this model.
  model_ = new ProductListModel([db](const QString& id) { return db->getProduct(id); }, &context.pictures(), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 10);
  column->setSpacing(16);

  auto* header = new QHBoxLayout();
  auto* title = text(QStringLiteral("All Products"), {.weight = 700, .size = 25}, this);
  title->setObjectName(QStringLiteral("title"));
  header->addWidget(title);
  header->addStretch(1);
  add_ = new QPushButton(makeIcon(Icon::Add, Qt::white, 20), QStringLiteral("Add Product"), this);
  add_->setObjectName(QStringLiteral("addProductButton"));
  add_->setCursor(Qt::PointingHandCursor);
  add_->setMinimumHeight(44);
  add_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: "
                                     "10px; padding: 0 18px; font-size: 15px; font-weight: 600; }"
                                     "QPushButton:hover { background: %2; }")
                          .arg(primaryColor.name(), primaryColor.lighter(112).name()));
  connect(add_, &QPushButton::clicked, this, [this] { openAdd(); });
  auto outlined = [this](const QString& label, const char* name) {
    auto* b = new QPushButton(label, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; color: %1; background: white; "
                                    "border-radius: 10px; padding: 0 16px; font-size: 14px; font-weight: 600; }")
                         .arg(primaryColor.name()));
    return b;
  };
  import_ = outlined(QStringLiteral("Import"), "importButton");
  import_->setToolTip(QStringLiteral("Add or update products from a CSV file"));
  connect(import_, &QPushButton::clicked, this, [this] { openImport(); });
  export_ = outlined(QStringLiteral("Export"), "exportButton");
  export_->setToolTip(QStringLiteral("Write every product to a CSV file"));
  connect(export_, &QPushButton::clicked, this, [this] { openExport(); });
  header->addWidget(import_);
  header->addSpacing(8);
  header->addWidget(export_);
  header->addSpacing(8);
  header->addWidget(add_);
  column->addLayout(header);

  auto* tools = new QHBoxLayout();
  tools->setSpacing(12);
  search_ = new OutlinedTextField(QStringLiteral("Search name, barcode or category"), QString(), this);
  search_->setObjectName(QStringLiteral("productSearch"));
  search_->lineEdit()->setObjectName(QStringLiteral("productSearchEdit"));
  search_->setTrailingIcon(Icon::Search);
  tools->addWidget(search_, 1);
  auto dropDown = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setMinimumHeight(48);
    c->setMinimumWidth(170);
    QFont f = c->font();
    f.setPixelSize(14);
    c->setFont(f);
    return c;
  };
  categoryFilter_ = dropDown("categoryFilter");
  tools->addWidget(categoryFilter_);
  statusFilter_ = dropDown("statusFilter");
  // Each entry carries its Status as an int, which filter() turns back into the enum.
  statusFilter_->addItem(QStringLiteral("All products"), int(ProductSearch::Status::All));
  statusFilter_->addItem(QStringLiteral("Active"), int(ProductSearch::Status::Active));
  statusFilter_->addItem(QStringLiteral("Archived"), int(ProductSearch::Status::Archived));
  tools->addWidget(statusFilter_);
  lowStock_ = new QPushButton(QStringLiteral("Low stock"), this);
  lowStock_->setObjectName(QStringLiteral("lowStockFilter"));
  lowStock_->setCheckable(true);
  lowStock_->setMinimumHeight(48);
  lowStock_->setCursor(Qt::PointingHandCursor);
  lowStock_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #79747e; border-radius: 10px; "
                                          "padding: 0 16px; font-size: 14px; background: white; }"
                                          "QPushButton:checked { background: %1; color: white; border-color: %1; }")
                               .arg(errorColor.name()));
  tools->addWidget(lowStock_);
  column->addLayout(tools);

  // Page order matters: 0 is the spinner, 1 the empty text, 2 the grid; showBody and bodyState
  // rely on these indexes.
  body_ = new QStackedWidget(this);
  auto* spinnerPage = new QWidget(body_);
  auto* spinnerLayout = new QVBoxLayout(spinnerPage);
  spinnerLayout->addWidget(new Spinner(36, spinnerPage), 0, Qt::AlignCenter);
  body_->addWidget(spinnerPage);

  auto* empty = text(QStringLiteral("No products found. Add your first product!"),
                     {.colour = QColor(117, 117, 117), .size = 16}, body_);
  empty->setObjectName(QStringLiteral("emptyText"));
  empty->setAlignment(Qt::AlignCenter);
  emptyText_ = empty;
  body_->addWidget(empty);

  view_ = new QListView(body_);
  view_->setObjectName(QStringLiteral("productGrid"));
  // A wrapping left-to-right grid of equal cells that cannot be dragged, selected or edited.
  view_->setViewMode(QListView::IconMode);
  view_->setFlow(QListView::LeftToRight);
  view_->setWrapping(true);
  view_->setResizeMode(QListView::Adjust);
  view_->setMovement(QListView::Static);
  view_->setUniformItemSizes(true);
  view_->setSpacing(8);
  view_->setSelectionMode(QAbstractItemView::NoSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->verticalScrollBar()->setSingleStep(24);
  // Needed for the delegate's hover tint.
  view_->setMouseTracking(true);
  view_->setFrameShape(QFrame::NoFrame);
  view_->viewport()->setAutoFillBackground(false);
  view_->setCursor(Qt::PointingHandCursor);
  delegate_ = new ProductCardDelegate(view_);
  view_->setItemDelegate(delegate_);
  view_->setModel(model_);
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) openEdit(index.row());
  });
  body_->addWidget(view_);
  column->addWidget(body_, 1);

  // Pictures come in one by one; the loading rings turn while any is on its way.
  spinner_.setInterval(80);
  // Each 80 ms tick turns the rings 30 degrees, a full turn in 12 ticks (960 ms). The tick that
  // finds no picture loading stops the timer but still repaints once.
  connect(&spinner_, &QTimer::timeout, this, [this] {
    delegate_->spin = (delegate_->spin + 30) % 360;
    if (model_->picturesLoading() == 0) spinner_.stop();
    view_->viewport()->update();
  });
  connect(model_, &ProductListModel::pictureArrived, this, [this] { view_->viewport()->update(); });
  // The body page is re-chosen whenever the model gains rows or is reset.
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { showBody(); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { showBody(); });
  connect(model_, &ProductListModel::pictureRequested, this, [this] {
    if (!spinner_.isActive()) spinner_.start();
  });

  loadProducts();
  loadCategories();

  connect(search_->lineEdit(), &QLineEdit::textChanged, this, [this] { applyFilter(); });
  connect(categoryFilter_, &QComboBox::activated, this, [this] { applyFilter(); });
  connect(statusFilter_, &QComboBox::activated, this, [this] { applyFilter(); });
  connect(lowStock_, &QPushButton::toggled, this, [this] { applyFilter(); });
  // The search's rows are read while nothing else waits.
  searchReader_.setInterval(0);
  connect(&searchReader_, &QTimer::timeout, this, [this] {
    if (readSearchSlice(kSearchSlice)) searchReader_.stop();
  });
  searchReader_.start();
}

bool Products::readSearchSlice(std::size_t max) {
  // Once done, calls read nothing more.
  if (searchDone_) return true;
  try {
    // Paging continues after the last id read, so each slice starts where the previous one ended.
    std::vector<ProductDB::CatalogueRow> rows = context_.data().products().getCatalogue(searchAfter_, max);
    if (!rows.empty()) searchAfter_ = rows.back().id;
    // A slice shorter than asked for is the last one.
    searchDone_ = rows.size() < max;
    searchRows_.appendRows(std::move(rows));
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading products: " + QString::fromUtf8(e.what());
    // After a read error, reading stops and the search covers only the rows read so far.
    searchDone_ = true;
  }
  return searchDone_;
}

void Products::finishSearchRows() {
  // Reads whatever is left in one pass, blocking until done; returns at once when everything is
  // already read.
  while (!readSearchSlice(100000)) {
  }
  searchReader_.stop();
}

ProductSearch::Filter Products::filter() const {
  ProductSearch::Filter f;
  f.text = search_->text();
  const QVariant c = categoryFilter_->currentData();
  // Entry 0, "All categories", leaves category unset, meaning any. Entry 1, "No category", holds
  // an empty string, meaning products without a category. Later entries hold a category id.
  if (categoryFilter_->currentIndex() > 0) f.category = c.toString();
  f.status = ProductSearch::Status(statusFilter_->currentData().toInt());
  f.lowStock = lowStock_->isChecked();
  return f;
}

void Products::applyFilter() {
  // The rows must be complete first, or products not yet read could never match.
  finishSearchRows();
  const ProductSearch::Filter f = filter();
  model_->setIds(searchRows_.find(f));
  // The empty page's text depends on whether any filter is set.
  emptyText_->setText(f.isEmpty() ? QStringLiteral("No products found. Add your first product!")
                                  : QStringLiteral("No products match the search."));
  showBody();
}

void Products::fillCategoryFilter() {
  // The choice is kept by id because rebuilding the list moves the indexes. "No category" is
  // tracked separately since its data, an empty string, cannot be told apart from no choice.
  const QString chosen = categoryFilter_->currentIndex() > 0 ? categoryFilter_->currentData().toString() : QString();
  const bool none = categoryFilter_->currentIndex() == 1;
  categoryFilter_->clear();
  categoryFilter_->addItem(QStringLiteral("All categories"));
  categoryFilter_->addItem(QStringLiteral("No category"), QString());
  for (const Category& c : categories_) categoryFilter_->addItem(c.name, c.id);
  int at = 0;
  if (none) at = 1;
  else if (!chosen.isEmpty()) at = std::max(0, categoryFilter_->findData(chosen));
  categoryFilter_->setCurrentIndex(at);
}

// The products, in the store's order; each card reads its product when shown.
void Products::loadProducts() {
  loading_ = true;
  // With loading_ set, showBody shows the spinner page.
  showBody();
  try {
    model_->setIds(context_.data().products().getAllProductIds());
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading products: " + QString::fromUtf8(e.what());
  }
  loading_ = false;
  showBody();
}

void Products::loadCategories() {
  try {
    categories_ = context_.data().categories().getAllCategories();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading categories: " + QString::fromUtf8(e.what());
  }
  searchRows_.setCategories(categories_);
  fillCategoryFilter();
}

QString Products::bodyState() const {
  switch (body_->currentIndex()) {
    case 0: return QStringLiteral("loading");
    case 1: return QStringLiteral("empty");
    default: return QStringLiteral("grid");
  }
}

// Loading outranks everything; otherwise zero rows give the empty page and any rows give the grid.
void Products::showBody() { body_->setCurrentIndex(loading_ ? 0 : (model_->rowCount() == 0 ? 1 : 2)); }

void Products::openAdd() {
  addProduct(context_, this, categories_, [this](const Product& p) {
    // Reading the remaining slices first means no slice from the store is appended after this
    // change.
    finishSearchRows();
    searchRows_.prepend(p);
    model_->prepend(p);
  });
}

void Products::openEdit(int row) {
  // A row outside the model is ignored.
  if (row < 0 || row >= model_->rowCount()) return;
  const Product product = model_->product(row);
  editProduct(
      context_, this, categories_,
      [this](const Product& p) {
        finishSearchRows();
        searchRows_.replace(p);
        model_->replace(p);
      },
      product);
}

void Products::openImport() {
  // The whole screen's data is read again once the import finishes.
  importCatalogue(context_, this, [this] { reload(); });
}

void Products::openExport() { exportCatalogue(context_, this); }

void Products::reload() {
  loadCategories();
  // A fresh ProductSearch drops the old rows, so categories are given to it again and paging
  // restarts from the first id.
  searchRows_ = ProductSearch();
  searchRows_.setCategories(categories_);
  searchDone_ = false;
  searchAfter_.clear();
  finishSearchRows();
  // The model's ids come from the search under the current filters, not from loadProducts.
  applyFilter();
}
