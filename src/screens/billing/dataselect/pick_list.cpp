/*
 * Provides the filterable list behind the product and customer searches. PickListModel keeps every
 * row plus the positions of the rows shown. setRows shows all rows at once and starts a
 * zero-interval timer that lower-cases the search keys in batches, and setFilter finishes that
 * folding before it matches. PickList wires the search field to setFilter and highlights the first
 * row after each reset. It also maps a chosen shown row back to its position in the original rows
 * before calling onChosen. runPickDialog places a body in the dialog, sizes it and runs it
 * modally.
 */
#include "screens/billing/dataselect/pick_list.h"

#include <algorithm>

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "screens/app_context.h"

PickListModel::PickListModel(QObject* parent) : QAbstractListModel(parent), folding_(new QTimer(this)) {
  folding_->setInterval(0);
  // Each timeout folds the next batch. With 5000 rows the timer reaches 2000, 4000, then 5000,
  // after which foldKeys stops it.
  connect(folding_, &QTimer::timeout, this, [this] { foldKeys(folded_ + kFoldBatch); });
}

void PickListModel::setRows(std::vector<Row> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  // Resetting folded_ is needed because the new rows' keys are not lower-case yet.
  folded_ = 0;
  shown_.clear();
  for (int i = 0; i < int(rows_.size()); ++i) shown_.push_back(i);
  // Clearing the query means a later setFilter with the previous text is not skipped as unchanged.
  query_.clear();
  endResetModel();
  // An empty list starts no timer, since there is nothing to fold.
  if (!rows_.empty()) folding_->start();
}

void PickListModel::foldKeys(std::size_t end) {
  end = std::min(end, rows_.size());
  for (; folded_ < end; ++folded_) {
    Row& row = rows_[folded_];
    if (row.keys.isEmpty()) {
      row.keys = {row.title.toLower(), row.subtitle.toLower()};
      // continue skips the loop below, because the keys just made are already lower-case.
      continue;
    }
    for (QString& key : row.keys) key = std::move(key).toLower();
  }
  // This also stops the timer when setFilter has folded every row ahead of it.
  if (folded_ == rows_.size()) folding_->stop();
}

void PickListModel::setFilter(const QString& text) {
  const QString q = text.trimmed().toLower();
  // An unchanged trimmed, lower-cased query returns early, so adding a trailing space does not
  // reset the list or move the highlight.
  if (q == query_) return;
  // A non-empty query must see lower-case keys on every row, so folding is finished now instead of
  // waiting for the timer; an empty query shows all rows and needs no keys.
  if (!q.isEmpty()) foldKeys(rows_.size());
  std::vector<int> shown;
  shown.reserve(rows_.size());
  for (int i = 0; i < int(rows_.size()); ++i) {
    if (q.isEmpty()) {
      shown.push_back(i);
      continue;
    }
    for (const QString& key : rows_[std::size_t(i)].keys) {
      // This is a substring match, so the query "55" matches a key "0551234", and one matching key
      // is enough to show the row.
      if (key.contains(q)) {
        shown.push_back(i);
        break;
      }
    }
  }
  // The new list is built before the reset begins, so views never see a half-filled shown_.
  beginResetModel();
  shown_ = std::move(shown);
  query_ = q;
  endResetModel();
}

int PickListModel::sourceRow(int shownRow) const {
  // Returns -1 for a row outside the shown list, which choose treats as nothing chosen.
  return shownRow >= 0 && shownRow < int(shown_.size()) ? shown_[std::size_t(shownRow)] : -1;
}

// The list is flat: only the invisible root has children.
int PickListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

QVariant PickListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(shown_.size())) return {};
  const Row& row = rows_[std::size_t(shown_[std::size_t(index.row())])];
  switch (role) {
    case Qt::DisplayRole: return row.title;
    case SubtitleRole: return row.subtitle;
    case CurrentRole: return row.current;
    // Gives the row's position in setRows' list, the same value sourceRow returns.
    case SourceRowRole: return shown_[std::size_t(index.row())];
    default: return {};
  }
}

void PickRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect;
  QColor tint = primaryColor;
  // The current row gets a tint at alpha 40, and selection adds a lighter one at alpha 28 on top,
  // so a row that is both current and selected is darker than either.
  if (index.data(PickListModel::CurrentRole).toBool()) {
    tint.setAlpha(40);
    painter->fillRect(r, tint);
  }
  if (option.state & QStyle::State_Selected) {
    tint.setAlpha(28);
    painter->fillRect(r, tint);
  } else if (option.state & QStyle::State_MouseOver) {
    painter->fillRect(r, QColor(0, 0, 0, 10));
  }
  paintIcon(*painter, Icon::Person, QRectF(r.left() + 12, r.center().y() - 12, 24, 24), QColor(97, 97, 97));
  QFont titleFont = option.font;
  titleFont.setPixelSize(15);
  QFont subFont = option.font;
  subFont.setPixelSize(12);
  // Text starts 50 px in, past the 24 px icon drawn 12 px from the left, and ends 40 px from the
  // right, leaving room for the tick.
  const int textLeft = r.left() + 50;
  const int textRight = r.right() - 40;
  painter->setPen(option.palette.color(QPalette::Text));
  painter->setFont(titleFont);
  const QFontMetrics tm(titleFont);
  // Only the title is elided; a long subtitle is simply clipped by its rectangle.
  painter->drawText(QRect(textLeft, r.top() + 8, textRight - textLeft, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRight - textLeft));
  painter->setFont(subFont);
  painter->setPen(QColor(117, 117, 117));
  painter->drawText(QRect(textLeft, r.top() + 10 + tm.height(), textRight - textLeft, QFontMetrics(subFont).height()),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(PickListModel::SubtitleRole).toString());
  if (index.data(PickListModel::CurrentRole).toBool())
    paintIcon(*painter, Icon::Check, QRectF(r.right() - 32, r.center().y() - 10, 20, 20), primaryColor);
  painter->setPen(QColor(224, 224, 224));
  painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  painter->restore();
}

// Every row is 56 px tall, which fits the list's uniform-size setting.
QSize PickRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {360, 56}; }

PickList::PickList(const QString& title, const QString& hint, std::function<void(int)> onChosen, QWidget* parent)
    : QWidget(parent), onChosen_(std::move(onChosen)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(10);
  auto* heading = text(title, {.weight = 700, .size = 20}, this);
  heading->setObjectName(QStringLiteral("pickTitle"));
  column->addWidget(heading);
  field_ = new OutlinedTextField(hint, QString(), this);
  field_->setObjectName(QStringLiteral("searchField"));
  field_->lineEdit()->setObjectName(QStringLiteral("searchEdit"));
  field_->setTrailingIcon(Icon::Search);
  column->addWidget(field_);
  model_ = new PickListModel(this);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("pickList"));
  list_->setModel(model_);
  list_->setItemDelegate(new PickRowDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setMouseTracking(true);
  // The list never takes focus, so keys keep going to the search field, where the event filter
  // handles Up, Down and Enter.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setStyleSheet(QStringLiteral("QListView { border: none; }"));
  column->addWidget(list_, 1);

  // Whatever the list shows, its first row is the one Enter chooses.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { highlightFirst(); });
  connect(field_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { model_->setFilter(t); });
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index); });
  // The filter sees key presses before the line edit does, which lets Up, Down and Enter be taken
  // from it.
  field_->lineEdit()->installEventFilter(this);
  field_->lineEdit()->setFocus();
}

// A 120 px floor keeps a few rows visible on a small window: a 200 px window asks for 100 and gets
// 120.
void PickList::setListHeight(int height) { list_->setFixedHeight(std::max(height, 120)); }

void PickList::highlightFirst() {
  if (model_->rowCount() > 0) list_->setCurrentIndex(model_->index(0, 0));
}

void PickList::choose(const QModelIndex& index) {
  if (!index.isValid()) return;
  const int source = model_->sourceRow(index.row());
  if (source >= 0 && onChosen_) onChosen_(source);
}

bool PickList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_->lineEdit() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int rows = model_->rowCount();
    // current is -1 when nothing is highlighted, for example when a filter leaves no rows.
    const int current = list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
      if (rows > 0) {
        // Movement stops at both ends instead of wrapping. From no highlight (-1), Down goes to
        // row 0, and Up also goes to row 0 through max(-2, 0).
        const int next = key->key() == Qt::Key_Down ? std::min(current + 1, rows - 1) : std::max(current - 1, 0);
        list_->setCurrentIndex(model_->index(next, 0));
        list_->scrollTo(list_->currentIndex());
      }
      // Up and Down are consumed even for an empty list, so the text cursor in the field never
      // moves with them.
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // The Enter (main or keypad) that ends a scanned code belongs to the
      // scanner, which adds the product itself; only a typed search is
      // chosen here.
      const bool scan = scanInProgress && scanInProgress();
      if (!scan && current >= 0) choose(list_->currentIndex());
      // Enter is consumed whether or not a row was chosen, so it never reaches the line edit or a
      // default button of the dialog.
      return true;
    }
  }
  // Every other key goes on to the line edit as usual.
  return QWidget::eventFilter(watched, event);
}

void runPickDialog(AppContext& context, QWidget* parent, const QString& title, PickList* body, QDialog& dialog) {
  dialog.setWindowTitle(title);
  dialog.setModal(true);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(body);
  dialog.setFixedWidth(400);
  // The list height is half the parent window's height, or 350 when there is no parent window.
  const QWidget* window = parent ? parent->window() : nullptr;
  body->setListHeight(window ? window->height() / 2 : 350);
  // The dialog is run through the context's dialogs rather than its own exec; the caller's dialog
  // object must live until this returns.
  context.dialogs().exec(dialog);
}
