#include "screens/settings/categories.h"

#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/form_item.h"
#include "components/common/guarded.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "db/app_data.h"
#include "screens/app_context.h"

QLabel* buildItem(const Category& category, QWidget* parent) {
  auto* tile = new QLabel(category.name, parent);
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

AddCategory::AddCategory(AppContext& context, OnAdded onAdded, QWidget* parent)
    : QWidget(parent), context_(context), onAdded_(std::move(onAdded)) {
  setObjectName(QStringLiteral("addCategory"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(text(QStringLiteral("Add Category"), {.weight = 700, .size = 25}, this));
  column->addWidget(br(20, this));
  name_ = new OutlinedTextField(QStringLiteral("Category Name"), QString(), this);
  name_->setObjectName(QStringLiteral("categoryName"));
  name_->lineEdit()->setObjectName(QStringLiteral("categoryNameEdit"));
  name_->setMinimumWidth(320);
  column->addWidget(name_);
  add_ = new SubmitButton([this] { submit(); }, QStringLiteral("Add Category"), this);
  add_->setObjectName(QStringLiteral("addCategoryButton"));
  column->addWidget(add_);
}

void AddCategory::submit() {
  if (saving_) return;
  // The name as typed: not trimmed, and an empty one is accepted.
  const Category category(name_->text());
  norv::Completion<> stored;
  try {
    stored = context_.data().categories().saveCategory(category);
  } catch (const std::exception& e) {
    snack(this, QStringLiteral("Category not saved: ") + QString::fromUtf8(e.what()), errorColor,
          makeIcon(Icon::Error, Qt::white));
    return;
  }
  saving_ = true;
  add_->setEnabled(false);
  onDone(stored, this, [this, stored, category] {
    saving_ = false;
    add_->setEnabled(true);
    if (const std::exception_ptr error = stored.error()) {
      QString reason = QStringLiteral("unknown error");
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
      } catch (...) {
      }
      qDebug().noquote() << "Error saving category:" << reason;
      snack(this, QStringLiteral("Category not saved: ") + reason, errorColor, makeIcon(Icon::Error, Qt::white));
      return;
    }
    if (onAdded_) onAdded_(category);
    Q_EMIT added(category);
  });
}

void showAddCategory(AppContext& context, QWidget* parent, AddCategory::OnAdded onAdded) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("addCategoryDialog"));
  dialog.setWindowTitle(QStringLiteral("Add Category"));
  dialog.setModal(true);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSizeConstraint(QLayout::SetFixedSize);  // only as tall as its content
  auto* form = new AddCategory(context, std::move(onAdded), &dialog);
  column->addWidget(form);
  QObject::connect(form, &AddCategory::added, &dialog, [&dialog] { dialog.accept(); });
  context.dialogs().exec(dialog);
}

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

int CategorySettings::columnsFor(int w) {
  if (w > 1200) return 8;
  if (w > 800) return 6;
  if (w > 600) return 4;
  return 3;
}

bool CategorySettings::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) followWindow();
  return QWidget::event(e);
}

bool CategorySettings::eventFilter(QObject* watched, QEvent* e) {
  if (watched == window_ && e->type() == QEvent::Resize) followWindow();
  return QWidget::eventFilter(watched, e);
}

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

void CategorySettings::relayout() {
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
  for (int c = 0; c < columns_; ++c) grid_->setColumnStretch(c, 1);
  for (std::size_t i = 0; i < categories_.size(); ++i)
    grid_->addWidget(buildItem(categories_[i], gridHolder_), int(i) / columns_, int(i) % columns_);
}

QStringList CategorySettings::tileNames() const {
  QStringList out;
  for (int i = 0; i < grid_->count(); ++i)
    if (auto* l = qobject_cast<QLabel*>(grid_->itemAt(i)->widget())) out << l->text();
  return out;
}

void CategorySettings::openAdd() {
  showAddCategory(context_, this, [this](const Category& c) {
    categories_.insert(categories_.begin(), c);
    relayout();
  });
}
