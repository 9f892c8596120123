// The product form shared by the add and the edit dialog: name, prices,
// measure unit, stock, barcode, category, tax and picture address. The rules
// are checked when the submit button is pressed; the product is stored
// through the products repository, and only a save that landed closes the
// dialog. A failing save keeps the dialog open with a red banner giving the
// reason.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "models/category.h"
#include "models/product.h"

class AppContext;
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
  SubmitButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }

  // The rule messages shown now, top to bottom.
  QStringList messages() const;
  // The chosen values ("pc", "custom", a category id or empty).
  QString unitValue() const { return unitValue_; }
  QString taxTypeValue() const { return taxType_value_; }
  QString categoryValue() const { return categoryValue_; }

  // Checks the rules and, when they pass, stores the product.
  void submit();
  // The product the form's values make (the edited one's hidden fields
  // carried over).
  Product build() const;

 Q_SIGNALS:
  // The product was stored; the dialog closes.
  void saved(const Product& product);
  void cancelled();

 protected:
  ProductForm(AppContext& context, std::vector<Category> categories, OnSaved onSaved,
              std::optional<Product> editing, QWidget* parent);
  // Fills the fields from a product (the edit form).
  void fill(const Product& product);

 private:
  bool check();
  void setMessage(QLabel* label, const QString& message);
  void updateTaxRateEnabled();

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
  SubmitButton* submit_;
  QPushButton* cancel_;
  QLabel* nameMsg_;
  QLabel* priceMsg_;
  QLabel* unitMsg_;
  QLabel* taxTypeMsg_;
  QLabel* taxRateMsg_;
};

// Runs a product form in a modal dialog with a bold title through the
// dialog seam; after a save the banner `savedText` shows in the window of
// `parent`.
void runProductDialog(AppContext& context, QWidget* parent, const QString& title, ProductForm* form,
                      const QString& savedText);
