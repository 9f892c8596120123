// The product form shared by the add and the edit dialog: name, prices,
// measure unit, stock, barcode, category, tax, weight, low-stock level and
// picture address. The rules are checked when the submit button is pressed;
// input that cannot be stored as typed (a stock of 12.5, a weight finer than
// a gram) and a barcode another product has are refused with a message
// under the field. The product is stored through the products repository,
// and only a save that landed closes the dialog. A failing save keeps the
// dialog open with a red banner giving the reason.
//
// Enter moves from field to field and saves from the last one; Esc asks
// before discarding typed changes (see FormKeys, FormDialog).
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "models/category.h"
#include "models/product.h"

class AppContext;
class FormKeys;
class OutlinedTextField;
class QComboBox;
class QLabel;
class QPushButton;
class SubmitButton;

class ProductForm : public QWidget {
  Q_OBJECT
 public:
  using OnSaved = std::function<void(const Product&)>;

  OutlinedTextField* nameField() const { return name_; }
  OutlinedTextField* priceField() const { return price_; }
  OutlinedTextField* costField() const { return cost_; }
  QComboBox* unitBox() const { return unit_; }
  OutlinedTextField* stockField() const { return stock_; }
  OutlinedTextField* barcodeField() const { return barcode_; }
  QComboBox* categoryBox() const { return category_; }
  QComboBox* taxTypeBox() const { return taxType_; }
  OutlinedTextField* taxRateField() const { return taxRate_; }
  OutlinedTextField* imageField() const { return image_; }
  OutlinedTextField* weightField() const { return weight_; }
  OutlinedTextField* alertField() const { return alert_; }
  QLabel* stockHelp() const { return stockHelp_; }
  FormKeys* keys() const { return keys_; }
  // The fields in the order Enter and Tab go through them.
  std::vector<QWidget*> fieldOrder() const;
  // Whether anything differs from what the form showed when it opened.
  bool hasChanges() const;
  SubmitButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }
  // "Archive Product" or "Restore Product" in the edit form; null in the add form.
  QPushButton* archiveButton() const { return archive_; }
  // The banner after the dialog closed: set when the product was archived
  // or restored instead of saved.
  QString doneText() const { return doneText_; }
  // Archives the edited product, or restores it when it is archived.
  void toggleArchived();

  // The rule messages shown now, top to bottom.
  QStringList messages() const;
  // The chosen values ("pc", "custom", a category id or empty).
  QString unitValue() const { return unitValue_; }
  QString taxTypeValue() const { return taxType_value_; }
  QString categoryValue() const { return categoryValue_; }

  // Checks the rules and, when they pass, stores the product.
  void submit();
  // The help under the stock field for a measure unit: pieces lose what is
  // sold, weighed and measured products keep the stock entered by hand.
  static QString stockHelpFor(const QString& unitSymbol);
  // The product the form's values make (the edited one's hidden fields
  // carried over).
  Product build() const;

 Q_SIGNALS:
  // The product was stored; the dialog closes.
  void saved(const Product& product);
  void cancelled();

 protected:
  ProductForm(AppContext& context, std::vector<Category> categories, OnSaved onSaved, std::optional<Product> editing,
              QWidget* parent);
  // Fills the fields from a product (the edit form).
  void fill(const Product& product);

 private:
  bool check();
  void setMessage(QLabel* label, const QString& message);
  void updateTaxRateEnabled();
  void updateStockHelp();
  // The barcode's message: another product's name when it has the barcode.
  QString barcodeMessage() const;
  QStringList snapshot() const;

  AppContext& context_;
  std::vector<Category> categories_;
  OnSaved onSaved_;
  std::optional<Product> editing_;
  bool saving_ = false;
  QString unitValue_ = QStringLiteral("pc");
  QString taxType_value_ = QStringLiteral("default");
  QString categoryValue_;

  OutlinedTextField* name_;
  OutlinedTextField* price_;
  OutlinedTextField* cost_;
  QComboBox* unit_;
  OutlinedTextField* stock_;
  OutlinedTextField* barcode_;
  QComboBox* category_;
  QComboBox* taxType_;
  OutlinedTextField* taxRate_;
  OutlinedTextField* image_;
  OutlinedTextField* weight_;
  OutlinedTextField* alert_;
  QLabel* stockHelp_;
  FormKeys* keys_;
  QStringList opened_;
  SubmitButton* submit_;
  QPushButton* cancel_;
  QPushButton* archive_ = nullptr;
  QString doneText_;
  QLabel* nameMsg_;
  QLabel* priceMsg_;
  QLabel* unitMsg_;
  QLabel* taxTypeMsg_;
  QLabel* taxRateMsg_;
  QLabel* stockMsg_;
  QLabel* barcodeMsg_;
  QLabel* weightMsg_;
  QLabel* alertMsg_;
};

// Runs a product form in a modal dialog with a bold title through the
// dialog seam; after a save the banner `savedText` shows in the window of
// `parent`.
void runProductDialog(AppContext& context, QWidget* parent, const QString& title, ProductForm* form,
                      const QString& savedText);
