/*
 * Builds the add and edit product form, checks its rules and stores the product. The constructor
 * makes the fields, drop-downs and hidden rule labels, lays them in a two-column grid, and copies
 * each user choice in a drop-down into unitValue_, categoryValue_ or taxType_value_; snapshot,
 * check and build read those members, not the combo indices. submit runs check, then build, then
 * saveProduct, and waits on the returned completion; only a save that succeeded calls onSaved_ and
 * emits saved. toggleArchived takes the same path through setActive and reloads the product.
 * runProductDialog hosts the form in a scrolling modal dialog that accepts on saved.
 */
#include "screens/products/product_form.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/form_keys.h"
#include "components/common/guarded.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/properties/button.h"
#include "components/widgets/decimal_validator.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "constants/units.h"
#include "db/app_data.h"
#include "screens/app_context.h"

namespace {

// Names the field and its line edit from one base, for example "productName" and
// "productNameEdit".
OutlinedTextField* field(const QString& label, const char* name, QWidget* parent) {
  auto* f = new OutlinedTextField(label, QString(), parent);
  f->setObjectName(QString::fromLatin1(name));
  f->lineEdit()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Edit"));
  return f;
}

QComboBox* dropDown(const QString& hint, const char* name, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  // The placeholder shows whenever the current index is -1, which is also how a stored value
  // missing from the list is shown.
  c->setPlaceholderText(hint);
  c->setMinimumHeight(52);
  {
    QFont f = c->font();
    f.setPixelSize(15);
    c->setFont(f);
  }
  return c;
}

// Starts hidden and empty; setMessage gives it text and shows it.
QLabel* message(QWidget* parent) {
  auto* l = text(QString(), {.colour = errorColor, .size = 12}, parent);
  l->setObjectName(QStringLiteral("message"));
  l->hide();
  return l;
}

// A field with its caption (drop-downs only) above and its rule message below.
QWidget* cell(QWidget* parent, QWidget* field, QLabel* msg, const QString& caption = QString()) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  // Fields of one line stand on the same bottom edge.
  col->addStretch(1);
  if (!caption.isEmpty()) col->addWidget(text(caption, {.colour = QColor(73, 69, 79), .size = 13}, box));
  col->addWidget(field);
  // Fields with no rule (cost, category, image) pass a null label.
  if (msg) col->addWidget(msg);
  return box;
}

// A number typed into the form: the text read as a decimal number, 0 when it
// is not one.
double decimalOf(const QString& s) {
  bool ok = false;
  const double v = s.trimmed().toDouble(&ok);
  return ok ? v : 0.0;
}

// A whole number typed into the form: empty (the default), or digits (a
// stock that sales took below zero keeps its sign).
bool isWhole(const QString& s) {
  // Twelve digits at most keeps any accepted value inside qint64. For example "-3" and "120" pass,
  // while "12.5" and "1e3" fail.
  static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,12}\\z"));
  return s.trimmed().isEmpty() || re.match(s.trimmed()).hasMatch();
}

// A weight or volume: empty, or a number with at most three decimals (a
// gram of a kilogram, a millilitre of a litre).
QString weightRule(const QString& s) {
  const QString t = s.trimmed();
  if (t.isEmpty()) return {};
  // Both parts are optional, so a lone "." matches and is refused separately; the empty string is
  // handled above. Signs are refused.
  static const QRegularExpression number(QStringLiteral("^([0-9]{1,9})?(\\.[0-9]*)?\\z"));
  const auto m = number.match(t);
  if (!m.hasMatch() || t == QLatin1String(".")) return QStringLiteral("Please enter the weight as a number");
  // Group 2 includes the dot, so ".125" (size 4) passes and ".1255" (size 5) is refused; "5." is
  // accepted.
  if (m.captured(2).size() > 4) return QStringLiteral("Weight takes at most three decimals");
  return {};
}

// A weight as the field shows it: up to three decimals, no trailing zeros.
QString weightText(double w) {
  // A zero weight shows as an empty field.
  if (w == 0.0) return {};
  QString t = QString::number(w, 'f', 3);
  while (t.endsWith(QLatin1Char('0'))) t.chop(1);
  if (t.endsWith(QLatin1Char('.'))) t.chop(1);
  return t;
}

}  // namespace

ProductForm::ProductForm(AppContext& context, std::vector<Category> categories, OnSaved onSaved,
                         std::optional<Product> editing, QWidget* parent)
    : QWidget(parent),
      context_(context),
      categories_(std::move(categories)),
      onSaved_(std::move(onSaved)),
      editing_(std::move(editing)) {
  setObjectName(QStringLiteral("productForm"));
  name_ = field(QStringLiteral("Product Name *"), "productName", this);
  price_ = field(QStringLiteral("Selling Price*"), "sellingPrice", this);
  cost_ = field(QStringLiteral("Cost Price"), "costPrice", this);
  stock_ = field(QStringLiteral("Stock Quantity"), "stockQuantity", this);
  barcode_ = field(QStringLiteral("Barcode"), "barcode", this);
  taxRate_ = field(QStringLiteral("Tax Rate"), "taxRate", this);
  image_ = field(QStringLiteral("Image URL"), "imageUrl", this);
  weight_ = field(QStringLiteral("Weight"), "weight", this);
  alert_ = field(QStringLiteral("Low Stock Alert"), "minStockAlert", this);
  for (OutlinedTextField* f : {price_, cost_, stock_, taxRate_}) usePriceFormatter(f->lineEdit());
  // A new product starts with a low-stock level of 5; the edit form gets its level from fill.
  if (!editing_) alert_->setText(QStringLiteral("5"));

  unit_ = dropDown(QStringLiteral("Select Unit"), "measureUnit", this);
  // Item data is the unit symbol, which findData and unitValue_ use.
  for (const MeasureUnit& u : measureUnits()) unit_->addItem(u.name, u.symbol);
  category_ = dropDown(QStringLiteral("Select Category"), "category", this);
  for (const Category& c : categories_) category_->addItem(c.name, c.id);
  category_->setCurrentIndex(-1);
  taxType_ = dropDown(QStringLiteral("Select Tax Type"), "taxType", this);
  taxType_->addItem(QStringLiteral("Default Tax"), QStringLiteral("default"));
  taxType_->addItem(QStringLiteral("No Tax"), QStringLiteral("none"));
  taxType_->addItem(QStringLiteral("Custom Tax"), QStringLiteral("custom"));
  // Selects the items matching the member defaults ("pc", "default"); when no item holds the
  // value, findData gives -1 and the placeholder shows.
  unit_->setCurrentIndex(unit_->findData(unitValue_));
  taxType_->setCurrentIndex(taxType_->findData(taxType_value_));

  // activated fires only on a user choice, not on setCurrentIndex, so the programmatic selections
  // in fill do not run these handlers. The members keep a value the list does not hold until the
  // user picks another.
  connect(unit_, &QComboBox::activated, this, [this](int i) {
    if (i >= 0) unitValue_ = unit_->itemData(i).toString();
    updateStockHelp();
  });
  connect(category_, &QComboBox::activated, this, [this](int i) {
    if (i >= 0) categoryValue_ = category_->itemData(i).toString();
  });
  // Switching the tax type also enables or disables the rate field and clears its message.
  connect(taxType_, &QComboBox::activated, this, [this](int i) {
    if (i >= 0) taxType_value_ = taxType_->itemData(i).toString();
    updateTaxRateEnabled();
  });

  nameMsg_ = message(this);
  priceMsg_ = message(this);
  unitMsg_ = message(this);
  taxTypeMsg_ = message(this);
  taxRateMsg_ = message(this);
  stockMsg_ = message(this);
  barcodeMsg_ = message(this);
  weightMsg_ = message(this);
  alertMsg_ = message(this);
  stockHelp_ = text(QString(), {.colour = QColor(97, 97, 97), .size = 12}, this);
  stockHelp_->setObjectName(QStringLiteral("stockHelp"));
  stockHelp_->setWordWrap(true);
  auto* stockCell = new QWidget(this);
  {
    auto* col = new QVBoxLayout(stockCell);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addStretch(1);
    col->addWidget(stock_);
    col->addWidget(stockMsg_);
  }

  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(14);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  // Name and image span both columns, and the stock help takes its own row under the unit and
  // stock pair. fieldOrder follows this grid row by row.
  grid->addWidget(cell(this, name_, nameMsg_), 0, 0, 1, 2);
  grid->addWidget(cell(this, price_, priceMsg_), 1, 0);
  grid->addWidget(cell(this, cost_, nullptr), 1, 1);
  grid->addWidget(cell(this, unit_, unitMsg_, QStringLiteral("Measure Unit *")), 2, 0);
  grid->addWidget(stockCell, 2, 1);
  grid->addWidget(stockHelp_, 3, 0, 1, 2);
  grid->addWidget(cell(this, barcode_, barcodeMsg_), 4, 0);
  grid->addWidget(cell(this, category_, nullptr, QStringLiteral("Category")), 4, 1);
  grid->addWidget(cell(this, taxType_, taxTypeMsg_, QStringLiteral("Tax Type *")), 5, 0);
  grid->addWidget(cell(this, taxRate_, taxRateMsg_), 5, 1);
  grid->addWidget(cell(this, weight_, weightMsg_), 6, 0);
  grid->addWidget(cell(this, alert_, alertMsg_), 6, 1);
  grid->addWidget(cell(this, image_, nullptr), 7, 0, 1, 2);

  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setFixedSize(120, 50);
  cancel_->setCursor(Qt::PointingHandCursor);
  cancel_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; color: %1; background: white; %2 "
                                        "font-size: 16px; font-weight: 600; }")
                             .arg(primaryColor.name(), radiusButtonShape().styleSheet()));
  // With autoDefault off, a focused button in the dialog does not become the default that Enter
  // presses, which leaves Enter to the key handling set up below.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { Q_EMIT cancelled(); });
  submit_ = new SubmitButton([this] { submit(); },
                             editing_ ? QStringLiteral("Update Product") : QStringLiteral("Add Product"), this);
  submit_->setObjectName(QStringLiteral("submitButton"));
  auto* buttons = new QHBoxLayout();
  if (editing_) {
    // Only the edit form has this button; its label and tooltip follow isActive as the product was
    // when the form opened.
    archive_ = new QPushButton(
        editing_->isActive ? QStringLiteral("Archive Product") : QStringLiteral("Restore Product"), this);
    archive_->setObjectName(QStringLiteral("archiveButton"));
    archive_->setAutoDefault(false);
    archive_->setFixedHeight(50);
    archive_->setCursor(Qt::PointingHandCursor);
    archive_->setToolTip(editing_->isActive
                             ? QStringLiteral("Kept for old bills, but no longer scanned or offered at the till")
                             : QStringLiteral("Offered at the till again"));
    archive_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #757575; color: #424242; "
                                           "background: white; %1 font-size: 15px; padding: 0 14px; }")
                                .arg(radiusButtonShape().styleSheet()));
    connect(archive_, &QPushButton::clicked, this, [this] { toggleArchived(); });
    buttons->addWidget(archive_, 0, Qt::AlignBottom);
  }
  // The stretch keeps the archive button at the left and pushes cancel and submit to the right.
  buttons->addStretch(1);
  buttons->addWidget(cancel_, 0, Qt::AlignBottom);
  buttons->addSpacing(12);
  buttons->addWidget(submit_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(grid);
  column->addLayout(buttons);
  column->addStretch(1);

  submit_->setAutoDefault(false);
  submit_->setDefault(false);

  if (editing_) fill(*editing_);
  updateTaxRateEnabled();
  updateStockHelp();
  // Enter and Tab move through fieldOrder, and Enter from the last field calls submit. Tab then
  // continues through the buttons.
  keys_ = new FormKeys(
      fieldOrder(), [this] { submit(); }, this);
  if (archive_) keys_->chainTabs({cancel_, submit_, archive_});
  else keys_->chainTabs({cancel_, submit_});
  // Taken last, so the defaults (alert "5", unit "pc", tax "default") and the filled values count
  // as unchanged; hasChanges stays false until the user edits something.
  opened_ = snapshot();
}

std::vector<QWidget*> ProductForm::fieldOrder() const {
  return {name_, price_, cost_, unit_, stock_, barcode_, category_, taxType_, taxRate_, weight_, alert_, image_};
}

// Nine texts and then the three chosen values; hasChanges compares whole lists, so the order must
// match between calls. Typing a character and deleting it again gives back an equal snapshot.
QStringList ProductForm::snapshot() const {
  QStringList s;
  for (OutlinedTextField* f : {name_, price_, cost_, stock_, barcode_, taxRate_, weight_, alert_, image_})
    s << f->text();
  s << unitValue_ << categoryValue_ << taxType_value_;
  return s;
}

bool ProductForm::hasChanges() const { return snapshot() != opened_; }

QString ProductForm::stockHelpFor(const QString& unit) {
  static const QStringList measured = {QStringLiteral("g"), QStringLiteral("kg"), QStringLiteral("ml"),
                                       QStringLiteral("l")};
  // Only g, kg, ml and l count as measured; any other symbol, empty included, gets the piece text.
  if (measured.contains(unit))
    return QStringLiteral(
        "Sold by weight or volume: the stock stays as you enter it here; sales do not "
        "change it.");
  return QStringLiteral("Sold by the piece: each sale takes the quantity sold off the stock.");
}

void ProductForm::updateStockHelp() { stockHelp_->setText(stockHelpFor(unitValue_)); }

void ProductForm::fill(const Product& p) {
  name_->setText(p.name);
  // Prices show two decimals, for example 12.5 shows as "12.50".
  price_->setText(QString::number(p.price, 'f', 2));
  cost_->setText(QString::number(p.costPrice, 'f', 2));
  stock_->setText(QString::number(p.stock));
  barcode_->setText(p.barcode);
  image_->setText(p.imageUrl);
  weight_->setText(weightText(p.weight));
  alert_->setText(QString::number(p.minStockAlert));
  // A category or unit the lists do not hold shows the hint but is kept.
  categoryValue_ = p.category;
  category_->setCurrentIndex(p.category.isEmpty() ? -1 : category_->findData(p.category));
  unitValue_ = p.weightUnit;
  unit_->setCurrentIndex(unit_->findData(p.weightUnit));
  // Three cases map back to the tax types: no tax value means Default with an empty rate, 0 means
  // No Tax, and any other value means Custom, for example 5 shows as "5.00". build maps them back
  // the same way, so a custom rate of 0 reopens as No Tax.
  if (!p.tax) {
    taxType_value_ = QStringLiteral("default");
    taxRate_->setText(QString());
  } else if (*p.tax == 0.0) {
    taxType_value_ = QStringLiteral("none");
    taxRate_->setText(QStringLiteral("0.0"));
  } else {
    taxType_value_ = QStringLiteral("custom");
    taxRate_->setText(QString::number(*p.tax, 'f', 2));
  }
  taxType_->setCurrentIndex(taxType_->findData(taxType_value_));
  updateTaxRateEnabled();
  updateStockHelp();
  // Retaken here so the filled product, not the empty form, is the baseline.
  opened_ = snapshot();
}

void ProductForm::updateTaxRateEnabled() {
  const bool custom = taxType_value_ == QStringLiteral("custom");
  taxRate_->setEnabled(custom);
  // Leaving Custom keeps the typed rate in the field, but build ignores it and no rate message
  // stays visible.
  if (!custom) setMessage(taxRateMsg_, QString());
}

void ProductForm::setMessage(QLabel* label, const QString& m) {
  label->setText(m);
  // A hidden label takes no room in its cell, so the fields do not shift until a message appears.
  label->setVisible(!m.isEmpty());
}

QStringList ProductForm::messages() const {
  QStringList out;
  for (QLabel* l :
       {nameMsg_, priceMsg_, unitMsg_, stockMsg_, barcodeMsg_, taxTypeMsg_, taxRateMsg_, weightMsg_, alertMsg_})
    if (!l->isHidden() && !l->text().isEmpty()) out << l->text();
  return out;
}

bool ProductForm::check() {
  // Every rule runs on each call, so all the messages update together rather than stopping at the
  // first failure.
  setMessage(nameMsg_, name_->text().isEmpty() ? QStringLiteral("Please enter a product name") : QString());
  setMessage(priceMsg_, price_->text().isEmpty() ? QStringLiteral("Please enter a selling price") : QString());
  setMessage(unitMsg_, unitValue_.isEmpty() ? QStringLiteral("Please select a measure unit") : QString());
  setMessage(taxTypeMsg_, taxType_value_.isEmpty() ? QStringLiteral("Please select a tax type") : QString());
  setMessage(taxRateMsg_, taxType_value_ == QStringLiteral("custom") && taxRate_->text().isEmpty()
                              ? QStringLiteral("Please enter a tax rate")
                              : QString());
  // Stock is counted in whole units: 12.5 is refused, not stored as 0.
  setMessage(stockMsg_, isWhole(stock_->text()) ? QString() : QStringLiteral("Stock must be a whole number"));
  setMessage(alertMsg_, isWhole(alert_->text()) ? QString() : QStringLiteral("Low stock alert must be a whole number"));
  setMessage(weightMsg_, weightRule(weight_->text()));
  setMessage(barcodeMsg_, barcodeMessage());
  // Passes only when no message is left, barcode included.
  return messages().isEmpty();
}

QString ProductForm::barcodeMessage() const {
  try {
    const auto owner =
        context_.data().products().barcodeOwner(barcode_->text().trimmed(), editing_ ? editing_->id : QString());
    if (owner) return BarcodeTaken(owner->name).what();
  } catch (const std::exception& e) {
    // An unreadable catalogue: the save reports it.
    qDebug().noquote() << "Error checking barcode:" << e.what();
  }
  return {};
}

Product ProductForm::build() const {
  bool ok = false;
  qint64 stock = stock_->text().trimmed().toLongLong(&ok);
  // An empty stock field, or one that fails to parse, becomes 0.
  if (!ok) stock = 0;
  std::optional<double> tax;
  // Default leaves tax empty, None stores 0, and Custom stores the typed rate.
  if (taxType_value_ == QStringLiteral("none")) tax = 0.0;
  else if (taxType_value_ == QStringLiteral("custom")) tax = decimalOf(taxRate_->text());

  // The edited product keeps everything the form does not show (brand,
  // weight, low-stock level, flags, sales count, extra data, creation time).
  Product p = editing_ ? *editing_ : Product(QString(), QString(), 0.0, 0.0, QString(), 0, QString(), std::nullopt);
  p.name = name_->text().trimmed();
  p.price = decimalOf(price_->text());
  p.costPrice = decimalOf(cost_->text());
  p.stock = stock;
  p.barcode = barcode_->text().trimmed();
  p.category = categoryValue_;
  p.imageUrl = image_->text().trimmed();
  p.weightUnit = unitValue_;
  p.tax = tax;
  // The weight is always taken from the field, and an empty field stores 0.
  p.weight = decimalOf(weight_->text());
  // An empty alert field keeps the level the product already had: the edited one's, or the new
  // product's constructed default.
  if (!alert_->text().trimmed().isEmpty()) p.minStockAlert = alert_->text().trimmed().toLongLong();
  p.updatedAt = context_.clock().now();
  // Only a new product gets a creation time; an edit keeps its own.
  if (!editing_) p.createdAt = p.updatedAt;
  return p;
}

void ProductForm::submit() {
  // saving_ blocks a second submit while a save, or an archive request from toggleArchived, is
  // still running.
  if (saving_) return;
  if (!check()) return;
  const Product product = build();
  norv::Completion<> stored;
  try {
    stored = context_.data().products().saveProduct(product);
  } catch (const BarcodeTaken& e) {
    setMessage(barcodeMsg_, QString::fromUtf8(e.what()));
    return;
  } catch (const std::exception& e) {
    snack(this, QStringLiteral("Product not saved: ") + QString::fromUtf8(e.what()), errorColor,
          makeIcon(Icon::Error, Qt::white));
    return;
  }
  // Set only after the request was made, so a save that throws at once leaves the form usable.
  saving_ = true;
  submit_->setEnabled(false);
  // The callback handles the outcome of the completion and captures it and the product by value.
  onDone(stored, this, [this, stored, product] {
    saving_ = false;
    submit_->setEnabled(true);
    if (const std::exception_ptr error = stored.error()) {
      QString reason;
      try {
        // Rethrowing is how the exception_ptr yields its message; a non-standard exception is
        // reported as "unknown error".
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
      } catch (...) {
        reason = QStringLiteral("unknown error");
      }
      qDebug().noquote() << "Error saving product:" << reason;
      snack(this, QStringLiteral("Product not saved: ") + reason, errorColor, makeIcon(Icon::Error, Qt::white));
      return;
    }
    // saved makes runProductDialog accept the dialog, so this is the only path that closes it
    // after a save.
    if (onSaved_) onSaved_(product);
    Q_EMIT saved(product);
  });
}

void ProductForm::toggleArchived() {
  if (saving_ || !editing_) return;
  // The product is active when the form opened, so this archives it; it is archived, so this
  // restores it.
  const bool restore = !editing_->isActive;
  norv::Completion<> stored;
  try {
    stored = context_.data().products().setActive(editing_->id, restore);
  } catch (const std::exception& e) {
    snack(this, QStringLiteral("Product not saved: ") + QString::fromUtf8(e.what()), errorColor,
          makeIcon(Icon::Error, Qt::white));
    return;
  }
  saving_ = true;
  archive_->setEnabled(false);
  // The archive button is disabled while this runs, and saving_ makes submit return early.
  onDone(stored, this, [this, stored, restore] {
    saving_ = false;
    archive_->setEnabled(true);
    std::optional<Product> now;
    QString reason;
    if (const std::exception_ptr error = stored.error()) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
      } catch (...) {
        reason = QStringLiteral("unknown error");
      }
    } else {
      try {
        // Reloading gives onSaved_ and saved the stored state, including the new isActive.
        now = context_.data().products().getProduct(editing_->id);
      } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
      }
    }
    // Covers a failed request, a failed reload and a product that no longer exists; an empty
    // reason means the reload found nothing.
    if (!now) {
      if (reason.isEmpty()) reason = QStringLiteral("the product is no longer stored");
      snack(this, QStringLiteral("Product not saved: ") + reason, errorColor, makeIcon(Icon::Error, Qt::white));
      return;
    }
    // Set before saved so runProductDialog, which reads doneText after exec, shows this banner
    // instead of savedText.
    doneText_ = restore ? QStringLiteral("Product Restored") : QStringLiteral("Product Archived");
    if (onSaved_) onSaved_(*now);
    Q_EMIT saved(*now);
  });
}

void runProductDialog(AppContext& context, QWidget* parent, const QString& title, ProductForm* form,
                      const QString& savedText) {
  FormDialog dialog(context.dialogs(), parent);
  // The dialog asks this before discarding, so it only asks when the form differs from its opening
  // snapshot.
  dialog.changed = [form] { return form->hasChanges(); };
  dialog.setObjectName(QStringLiteral("productDialog"));
  dialog.setWindowTitle(title);
  dialog.setModal(true);
  const int windowWidth = parent ? parent->window()->width() : 1200;
  // The form takes 40% of the window, and at least 480 pixels; for example a 1600-pixel window
  // gives 640, while no parent gives 1200 and so 480.
  const int width = std::max(480, int(windowWidth * 0.4));

  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(16);
  auto* heading = text(title, {.weight = 700, .size = 22}, &dialog);
  heading->setObjectName(QStringLiteral("dialogTitle"));
  column->addWidget(heading);
  auto* scroll = new QScrollArea(&dialog);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The form now belongs to the scroll area and so to the dialog, and it is destroyed with the
  // dialog when this function returns.
  form->setParent(scroll);
  form->setFixedWidth(width);
  scroll->setWidget(form);
  form->nameField()->lineEdit()->setFocus(Qt::OtherFocusReason);
  // Room for the vertical scroll bar too, which a tall form shows.
  scroll->setMinimumWidth(width + 4 + scroll->verticalScrollBar()->sizeHint().width());
  // The height follows the form up to the window height less 140, for example 660 in an 800-pixel
  // window, or up to 560 without a parent.
  scroll->setMinimumHeight(std::min(form->sizeHint().height() + 4, parent ? parent->window()->height() - 140 : 560));
  column->addWidget(scroll, 1);

  // The QPointer becomes null if the parent is destroyed while the dialog runs, and then no banner
  // is shown.
  QPointer<QWidget> banner(parent);
  QObject::connect(form, &ProductForm::saved, &dialog, [&dialog] { dialog.accept(); });
  QObject::connect(form, &ProductForm::cancelled, &dialog, [&dialog] { dialog.discard(); });
  const int result = context.dialogs().exec(dialog);
  // Reads the form before the dialog and the form go out of scope.
  if (result == QDialog::Accepted && banner) snack(banner, form->doneText().isEmpty() ? savedText : form->doneText());
}
