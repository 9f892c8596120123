// The categories page of the settings: the product categories as a grid of
// name tiles and "Add Category", which opens the add dialog. The number of
// columns follows the window's width.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "models/category.h"

class AppContext;
class OutlinedTextField;
class QGridLayout;
class QLabel;
class SubmitButton;

// The tile of one category: its name centred on a light accent tint.
QLabel* buildItem(const Category& category, QWidget* parent = nullptr);

// The add dialog's content: a name field and "Add Category". The category is
// stored first; only a save that landed runs the action and closes the
// dialog, and a failure keeps it open with a red banner giving the reason.
class AddCategory : public QWidget {
  Q_OBJECT
 public:
  using OnAdded = std::function<void(const Category&)>;
  AddCategory(AppContext& context, OnAdded onAdded, QWidget* parent = nullptr);

  OutlinedTextField* nameField() const { return name_; }
  SubmitButton* addButton() const { return add_; }
  void submit();

 Q_SIGNALS:
  void added(const Category& category);

 private:
  AppContext& context_;
  OnAdded onAdded_;
  bool saving_ = false;
  OutlinedTextField* name_;
  SubmitButton* add_;
};

// Opens the add dialog through the dialog seam; `onAdded` gets the new
// category once it is stored.
void showAddCategory(AppContext& context, QWidget* parent, AddCategory::OnAdded onAdded);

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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relayout();
  void followWindow();

  AppContext& context_;
  std::vector<Category> categories_;
  int columns_ = 0;
  int windowWidth_ = -1;
  QPointer<QWidget> window_;
  SubmitButton* add_;
  QWidget* gridHolder_;
  QGridLayout* grid_;
};
