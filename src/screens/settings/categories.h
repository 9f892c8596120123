// The categories page of the settings: the product categories as a grid of
// name tiles and "Add Category", which opens the add dialog; a tap on a tile
// opens the edit dialog, which renames or removes the category (asking where
// its products go when it has any). The number of columns follows the
// window's width.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "models/category.h"

class AppContext;
class OutlinedTextField;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class SubmitButton;

// The tile of one category: its name centred on a light accent tint; a tap
// runs `onTap` when given.
QLabel* buildItem(const Category& category, QWidget* parent = nullptr, std::function<void()> onTap = {});

// The add dialog's content: a name field and "Add Category"; the edit
// dialog's (`editing` given): the name field, "Save" and "Remove Category".
// The name is stored without surrounding spaces; a blank name or the name of
// another category is refused with a message under the field. The category
// is stored first; only a save that landed runs the action and closes the
// dialog, and a failure keeps it open with a red banner giving the reason.
class AddCategory : public QWidget {
  Q_OBJECT
 public:
  using OnAdded = std::function<void(const Category&)>;
  AddCategory(AppContext& context, OnAdded onAdded, QWidget* parent = nullptr,
              std::optional<Category> editing = std::nullopt);

  OutlinedTextField* nameField() const { return name_; }
  SubmitButton* addButton() const { return add_; }
  QPushButton* removeButton() const { return remove_; }  // null in the add dialog
  QString message() const;
  bool hasChanges() const;
  void submit();

 Q_SIGNALS:
  void added(const Category& category);
  void removeAsked();

 private:
  AppContext& context_;
  OnAdded onAdded_;
  std::optional<Category> editing_;
  bool saving_ = false;
  OutlinedTextField* name_;
  QLabel* message_;
  SubmitButton* add_;
  QPushButton* remove_ = nullptr;
};

// Opens the add dialog through the dialog seam; `onAdded` gets the new
// category once it is stored.
void showAddCategory(AppContext& context, QWidget* parent, AddCategory::OnAdded onAdded);

// Asks where the products of `category` go before it is removed: another
// category or none. The chosen category's id ("" for none), or nothing when
// the owner cancels.
std::optional<QString> askWhereProductsGo(AppContext& context, QWidget* parent, const Category& category,
                                          int productCount, const std::vector<Category>& others);

class CategorySettings : public QWidget {
  Q_OBJECT
 public:
  explicit CategorySettings(AppContext& context, QWidget* parent = nullptr);

  // Columns for a window `windowWidth` wide: 8 above 1200, 6 above 800, 4
  // above 600, else 3.
  static int columnsFor(int windowWidth);
  int columns() const { return columns_; }
  const std::vector<Category>& categories() const { return categories_; }
  // The tiles' texts in grid order.
  QStringList tileNames() const;
  SubmitButton* addButton() const { return add_; }

  void openAdd();
  // The edit dialog of the category in `index` (list order).
  void openEdit(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relayout();
  void followWindow();
  // Moves the category's products (asking where to) and removes it; true
  // once the dialog may close.
  void remove(const Category& category, QWidget* dialog);

  AppContext& context_;
  std::vector<Category> categories_;
  int columns_ = 0;
  int windowWidth_ = -1;
  QPointer<QWidget> window_;
  SubmitButton* add_;
  QWidget* gridHolder_;
  QGridLayout* grid_;
};
