/*
 * Shows the product categories as clickable tiles in a scrolling grid, and holds the form and
 * dialogs that add, rename and remove them. The grid's column count follows the width of the
 * top-level window, and relayout rebuilds every tile from categories_. categories_ is read once
 * and then kept in step by the callbacks of the add, edit and remove flows rather than by reading
 * again. AddCategory serves both adding and editing: it saves through categories().saveCategory,
 * runs onAdded then emits added. A removal counts the category's products, asks where they go or
 * just confirms, moves the products and then removes the category, each stored step waiting on the
 * one before.
 */
#include "screens/settings/categories.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/form_keys.h"
#include "components/common/form_item.h"
#include "components/common/guarded.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "db/app_data.h"
#include "screens/app_context.h"

namespace {
// Runs an action when the watched widget is clicked.
class TapFilter : public QObject {
 public:
  // The filter is made a child of the tile it watches, so it is deleted along with the tile.
  TapFilter(std::function<void()> fn, QObject* parent) : QObject(parent), fn_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // Only a left-button release counts; presses and other buttons pass through unchanged.
    // Returning true consumes the release.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      // The action may rebuild the grid and delete the tile: run it afterwards.
      QMetaObject::invokeMethod(this, fn_, Qt::QueuedConnection);
      return true;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  std::function<void()> fn_;
};

// Rethrows only to read the message; anything not derived from std::exception falls through to the
// fixed text.
QString reasonOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}
}  // namespace

// Without onTap the tile is a plain label with no filter and no hand cursor. The Ignored
// horizontal policy lets the grid's equal column stretches set the width instead of the name's
// length; long names wrap within a fixed height of at least 56. The background is the primary
// colour at alpha 30 of 255.
QLabel* buildItem(const Category& category, QWidget* parent, std::function<void()> onTap) {
  auto* tile = new QLabel(category.name, parent);
  if (onTap) {
    tile->installEventFilter(new TapFilter(std::move(onTap), tile));
    tile->setCursor(Qt::PointingHandCursor);
  }
  tile->setObjectName(QStringLiteral("categoryTile"));
  tile->setAlignment(Qt::AlignCenter);
  tile->setWordWrap(true);
  tile->setMinimumHeight(56);
  tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  tile->setStyleSheet(QStringLiteral("#categoryTile { background: rgba(%1, %2, %3, 30); border-radius: 10px; "
                                     "font-size: 16px; padding: 6px; color: #1d1b20; }")
                          .arg(primaryColor.red())
                          .arg(primaryColor.green())
                          .arg(primaryColor.blue()));
  return tile;
}

// With `editing` set the form edits that category: the title, the prefilled name and the "Save"
// label change, and a remove button appears. That button only emits removeAsked; the removal
// itself is done by whoever listens.
AddCategory::AddCategory(AppContext& context, OnAdded onAdded, QWidget* parent, std::optional<Category> editing)
    : QWidget(parent), context_(context), onAdded_(std::move(onAdded)), editing_(std::move(editing)) {
  setObjectName(QStringLiteral("addCategory"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(text(editing_ ? QStringLiteral("Edit Category") : QStringLiteral("Add Category"),
                         {.weight = 700, .size = 25}, this));
  column->addWidget(br(20, this));
  name_ = new OutlinedTextField(QStringLiteral("Category Name"), editing_ ? editing_->name : QString(), this);
  name_->setObjectName(QStringLiteral("categoryName"));
  name_->lineEdit()->setObjectName(QStringLiteral("categoryNameEdit"));
  name_->setMinimumWidth(320);
  column->addWidget(name_);
  message_ = text(QString(), {.colour = errorColor, .size = 12}, this);
  message_->setObjectName(QStringLiteral("message"));
  message_->hide();
  column->addWidget(message_);
  add_ =
      new SubmitButton([this] { submit(); }, editing_ ? QStringLiteral("Save") : QStringLiteral("Add Category"), this);
  add_->setObjectName(QStringLiteral("addCategoryButton"));
  // Auto-default is off on the buttons so a dialog's Enter handling does not press them as well;
  // Enter in the field submits through FormKeys.
  add_->setAutoDefault(false);
  if (editing_) {
    remove_ = new QPushButton(QStringLiteral("Remove Category"), this);
    remove_->setObjectName(QStringLiteral("removeCategoryButton"));
    remove_->setAutoDefault(false);
    remove_->setMinimumHeight(44);
    remove_->setCursor(Qt::PointingHandCursor);
    remove_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; color: %1; background: white; "
                                          "border-radius: 10px; padding: 0 14px; font-size: 14px; }")
                               .arg(errorColor.name()));
    connect(remove_, &QPushButton::clicked, this, [this] { Q_EMIT removeAsked(); });
    auto* row = new QHBoxLayout();
    row->addWidget(remove_, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(add_);
    column->addLayout(row);
  } else {
    column->addWidget(add_);
  }
  // One field: Enter in it saves.
  auto* keys = new FormKeys(
      {name_}, [this] { submit(); }, this);
  // The tab chain takes in the remove button only in edit mode.
  keys->chainTabs(remove_ ? std::vector<QWidget*>{add_, remove_} : std::vector<QWidget*>{add_});
}

// Empty while the label is hidden, even though the label keeps its last text.
QString AddCategory::message() const { return message_->isHidden() ? QString() : message_->text(); }

// Compares the untrimmed text with the starting name, so a trailing space counts as a change. When
// adding, the start is an empty name.
bool AddCategory::hasChanges() const { return name_->text() != (editing_ ? editing_->name : QString()); }

// saving_ blocks a second submit while a save is pending, for example a second Enter. Editing
// starts from a copy of the edited category so its id is kept; only edits get a new updatedAt. A
// refused name thrown at once is shown under the field; other throws and a failed completion go to
// a snack. On success onAdded_ runs before added is emitted, so the page's list is updated before
// the dialog accepts.
void AddCategory::submit() {
  if (saving_) return;
  Category category = editing_ ? *editing_ : Category(QString());
  category.name = name_->text().trimmed();
  if (editing_) category.updatedAt = context_.clock().now();
  norv::Completion<> stored;
  try {
    stored = context_.data().categories().saveCategory(category);
  } catch (const CategoryNameRefused& e) {
    message_->setText(QString::fromUtf8(e.what()));
    message_->show();
    return;
  } catch (const std::exception& e) {
    snack(this, QStringLiteral("Category not saved: ") + QString::fromUtf8(e.what()), errorColor,
          makeIcon(Icon::Error, Qt::white));
    return;
  }
  message_->hide();
  saving_ = true;
  add_->setEnabled(false);
  // The category is captured by value, so the callback and signal carry the name that was saved
  // even if the field changes meanwhile.
  onDone(stored, this, [this, stored, category] {
    saving_ = false;
    add_->setEnabled(true);
    if (const std::exception_ptr error = stored.error()) {
      const QString reason = reasonOf(error);
      qDebug().noquote() << "Error saving category:" << reason;
      snack(this, QStringLiteral("Category not saved: ") + reason, errorColor, makeIcon(Icon::Error, Qt::white));
      return;
    }
    if (onAdded_) onAdded_(category);
    Q_EMIT added(category);
  });
}

// The dialog lives on the stack and exec blocks until it closes; the form is its child and goes
// with it. The dialog is accepted only once the save has completed successfully, so a failed save
// leaves it open with the name still in the field.
void showAddCategory(AppContext& context, QWidget* parent, AddCategory::OnAdded onAdded) {
  FormDialog dialog(context.dialogs(), parent);
  dialog.setObjectName(QStringLiteral("addCategoryDialog"));
  dialog.setWindowTitle(QStringLiteral("Add Category"));
  dialog.setModal(true);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSizeConstraint(QLayout::SetFixedSize);  // only as tall as its content
  auto* form = new AddCategory(context, std::move(onAdded), &dialog);
  dialog.changed = [form] { return form->hasChanges(); };
  column->addWidget(form);
  form->nameField()->lineEdit()->setFocus(Qt::OtherFocusReason);
  QObject::connect(form, &AddCategory::added, &dialog, [&dialog] { dialog.accept(); });
  context.dialogs().exec(dialog);
}

// The grid sits above a stretch inside the holder, so tiles stay at the top however few there are.
// A failure to read the categories is logged and leaves the grid empty; followWindow then builds
// the first layout.
CategorySettings::CategorySettings(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("categorySettings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout();
  auto* title = text(QStringLiteral("Product Categories"), {.weight = 700, .size = 25}, this);
  title->setObjectName(QStringLiteral("title"));
  header->addWidget(title, 0, Qt::AlignVCenter);
  header->addStretch(1);
  add_ = new SubmitButton([this] { openAdd(); }, QStringLiteral("Add Category"), this);
  add_->setObjectName(QStringLiteral("addCategoryButton"));
  header->addWidget(add_);
  column->addLayout(header);
  column->addWidget(br(20, this));

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("categoryScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  gridHolder_ = new QWidget(scroll);
  gridHolder_->setObjectName(QStringLiteral("categoryGrid"));
  gridHolder_->setStyleSheet(QStringLiteral("#categoryGrid { background: white; }"));
  auto* holderColumn = new QVBoxLayout(gridHolder_);
  holderColumn->setContentsMargins(0, 0, 0, 0);
  grid_ = new QGridLayout();
  grid_->setHorizontalSpacing(16);
  grid_->setVerticalSpacing(8);
  holderColumn->addLayout(grid_);
  holderColumn->addStretch(1);
  scroll->setWidget(gridHolder_);
  column->addWidget(scroll, 1);

  try {
    categories_ = context.data().categories().getAllCategories();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading categories: " + QString::fromUtf8(e.what());
  }
  followWindow();
}

// Strictly greater-than thresholds: a width of 1000 gives 6 columns, exactly 800 gives 4, 500
// gives 3.
int CategorySettings::columnsFor(int w) {
  if (w > 1200) return 8;
  if (w > 800) return 6;
  if (w > 600) return 4;
  return 3;
}

// Reparenting can change which window this page belongs to, so the resize watch is moved and the
// columns are checked again; Show does the same for a page that first appears later.
bool CategorySettings::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) followWindow();
  return QWidget::event(e);
}

// Only resizes of the watched top-level window matter here.
bool CategorySettings::eventFilter(QObject* watched, QEvent* e) {
  if (watched == window_ && e->type() == QEvent::Resize) followWindow();
  return QWidget::eventFilter(watched, e);
}

// Follows the top-level window's width rather than the page's own. A page that is its own window
// gets no filter on itself. The grid is rebuilt only when the column count changes: going from 900
// to 1000 wide stays at 6 columns and rebuilds nothing.
void CategorySettings::followWindow() {
  QWidget* w = window();
  if (w != window_) {
    if (window_) window_->removeEventFilter(this);
    window_ = w;
    if (w && w != this) w->installEventFilter(this);
  }
  const int width = w ? w->width() : 0;
  // Worked out again only when the window's width changes.
  if (width == windowWidth_ && columns_ != 0) return;
  windowWidth_ = width;
  const int cols = columnsFor(width);
  if (cols != columns_) {
    columns_ = cols;
    relayout();
  }
}

// Every tile is deleted, its filter with it, and built again from categories_. The stretches of
// all columns the grid still counts are cleared before the current ones get 1, so going from 8 to
// 4 columns leaves no stretch behind on columns 4 to 7. Category i goes to row i / columns_ and
// column i % columns_: with 6 columns the eighth category (i = 7) lands at row 1, column 1. Each
// tile opens its category by index, so every change to categories_ must be followed by relayout.
void CategorySettings::relayout() {
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
  for (int c = 0; c < columns_; ++c) grid_->setColumnStretch(c, 1);
  for (std::size_t i = 0; i < categories_.size(); ++i)
    grid_->addWidget(buildItem(categories_[i], gridHolder_, [this, i] { openEdit(int(i)); }), int(i) / columns_,
                     int(i) % columns_);
}

// Tile texts in layout order, which is the order of categories_.
QStringList CategorySettings::tileNames() const {
  QStringList out;
  for (int i = 0; i < grid_->count(); ++i)
    if (auto* l = qobject_cast<QLabel*>(grid_->itemAt(i)->widget())) out << l->text();
  return out;
}

// A new category goes to the front of the list, so its tile is the first one in the grid.
void CategorySettings::openAdd() {
  showAddCategory(context_, this, [this](const Category& c) {
    categories_.insert(categories_.begin(), c);
    relayout();
  });
}

// The category is copied rather than referenced, since the rename and remove callbacks change
// categories_ while the dialog is still open. A rename replaces the entry with the same id;
// removeAsked runs remove with this dialog as the parent of its messages and as the box it closes
// when done.
void CategorySettings::openEdit(int index) {
  if (index < 0 || index >= int(categories_.size())) return;
  const Category category = categories_[std::size_t(index)];
  FormDialog dialog(context_.dialogs(), this);
  dialog.setObjectName(QStringLiteral("editCategoryDialog"));
  dialog.setWindowTitle(QStringLiteral("Edit Category"));
  dialog.setModal(true);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSizeConstraint(QLayout::SetFixedSize);
  auto* form = new AddCategory(
      context_,
      [this](const Category& renamed) {
        for (Category& c : categories_)
          if (c.id == renamed.id) c = renamed;
        relayout();
      },
      &dialog, category);
  dialog.changed = [form] { return form->hasChanges(); };
  column->addWidget(form);
  form->nameField()->lineEdit()->setFocus(Qt::OtherFocusReason);
  QObject::connect(form, &AddCategory::added, &dialog, [&dialog] { dialog.accept(); });
  QObject::connect(form, &AddCategory::removeAsked, &dialog, [this, &dialog, category] { remove(category, &dialog); });
  context_.dialogs().exec(dialog);
}

// The QPointer lets the completions check whether the dialog still exists before showing a snack
// on it. Products are counted by scanning the whole catalogue for this id. With products the user
// picks a target, and cancelling stops here; with none there is only a yes/no question. In both
// cases choosing no category leaves target empty, and that empty string is what moveCategory
// receives.
void CategorySettings::remove(const Category& category, QWidget* dialog) {
  QPointer<QWidget> box(dialog);
  int count = 0;
  try {
    for (const ProductDB::CatalogueRow& row : context_.data().products().getCatalogue())
      if (row.category == category.id) ++count;
  } catch (const std::exception& e) {
    snack(dialog, QStringLiteral("Category not removed: ") + QString::fromUtf8(e.what()), errorColor,
          makeIcon(Icon::Error, Qt::white));
    return;
  }
  QString target;
  if (count > 0) {
    std::vector<Category> others;
    for (const Category& c : categories_)
      if (c.id != category.id) others.push_back(c);
    const auto where = askWhereProductsGo(context_, dialog, category, count, others);
    if (!where) return;
    target = *where;
  } else if (context_.dialogs().message(dialog, QMessageBox::Question, QStringLiteral("Remove Category"),
                                        QStringLiteral("Remove the category \"%1\"?").arg(category.name),
                                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  norv::Completion<> moved;
  try {
    moved = context_.data().products().moveCategory(category.id, target);
  } catch (const std::exception& e) {
    snack(dialog, QStringLiteral("Category not removed: ") + QString::fromUtf8(e.what()), errorColor,
          makeIcon(Icon::Error, Qt::white));
    return;
  }
  // The products move first; only then does the category go, so no product
  // is ever left naming a category that is not stored.
  onDone(moved, this, [this, moved, category, box] {
    if (const std::exception_ptr error = moved.error()) {
      if (box)
        snack(box, QStringLiteral("Category not removed: ") + reasonOf(error), errorColor,
              makeIcon(Icon::Error, Qt::white));
      return;
    }
    norv::Completion<> removed;
    try {
      removed = context_.data().categories().removeCategory(category.id);
    } catch (const std::exception& e) {
      if (box)
        snack(box, QStringLiteral("Category not removed: ") + QString::fromUtf8(e.what()), errorColor,
              makeIcon(Icon::Error, Qt::white));
      return;
    }
    // Only once the category is removed does the local list change and the dialog close; a failure
    // at any earlier step leaves categories_ and the grid as they were.
    onDone(removed, this, [this, removed, category, box] {
      if (const std::exception_ptr error = removed.error()) {
        if (box)
          snack(box, QStringLiteral("Category not removed: ") + reasonOf(error), errorColor,
                makeIcon(Icon::Error, Qt::white));
        return;
      }
      std::erase_if(categories_, [&](const Category& c) { return c.id == category.id; });
      relayout();
      if (auto* d = qobject_cast<QDialog*>(box.data())) d->accept();
      // Shown on the page rather than the dialog, since the dialog has just been accepted.
      snack(this, QStringLiteral("Category removed"));
    });
  });
}

// Returns nullopt when cancelled; otherwise the chosen category's id, or an empty string for "No
// category", which is first and so the default. With 1 product the question reads "1 product is in
// "Name". Where should it go?"; with 3 it reads "3 products are in "Name". Where should they go?".
std::optional<QString> askWhereProductsGo(AppContext& context, QWidget* parent, const Category& category,
                                          int productCount, const std::vector<Category>& others) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("moveProductsDialog"));
  dialog.setWindowTitle(QStringLiteral("Move Products"));
  dialog.setModal(true);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->setSizeConstraint(QLayout::SetFixedSize);
  auto* question = text(QStringLiteral("%1 %2 in \"%3\". Where should %4 go?")
                            .arg(productCount)
                            .arg(productCount == 1 ? QStringLiteral("product is") : QStringLiteral("products are"))
                            .arg(category.name)
                            .arg(productCount == 1 ? QStringLiteral("it") : QStringLiteral("they")),
                        {.size = 15}, &dialog);
  question->setObjectName(QStringLiteral("question"));
  question->setWordWrap(true);
  column->addWidget(question);
  auto* target = new QComboBox(&dialog);
  target->setObjectName(QStringLiteral("targetCategory"));
  target->addItem(QStringLiteral("No category"), QString());
  for (const Category& c : others) target->addItem(c.name, c.id);
  target->setMinimumHeight(44);
  column->addWidget(target);
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setAutoDefault(false);
  auto* move = new QPushButton(QStringLiteral("Move and Remove"), &dialog);
  move->setObjectName(QStringLiteral("moveButton"));
  move->setAutoDefault(false);
  row->addWidget(cancel);
  row->addWidget(move);
  column->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(move, &QPushButton::clicked, &dialog, &QDialog::accept);
  target->setFocus(Qt::OtherFocusReason);
  // A plain QDialog here, not a FormDialog, but it is still run through the context's dialogs.
  if (context.dialogs().exec(dialog) != QDialog::Accepted) return std::nullopt;
  return target->currentData().toString();
}
