/*
 * Shows the bill's lines as a table and turns taps on it into callbacks. The model keeps its own
 * copy of the lines; setLines compares the new list with it and signals appended rows, one removed
 * row or rows changed in place, and resets for anything else. data() gives each cell its main text
 * plus custom roles for a suffix, the suffix colour and an icon. The delegate paints those roles
 * left to right and draws the Action column as a red button. BillItems joins the model to a
 * fixed-width table stacked under an opaque empty-bill label and sends clicks on Qty, Price and
 * Action to the matching callbacks.
 */
#include "screens/billing/bill_items.h"

#include <algorithm>

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTableView>

#include "calculations/bill_calculation.h"
#include "components/common/colors.h"
#include "components/widgets/icons.h"
#include "utils/int.h"

namespace {
const QColor kGrey{117, 117, 117};
const QColor kBlue{25, 118, 210};
const QColor kAlternate{245, 245, 245};
// Name text is cut with an ellipsis at this width, and sizeHint counts no more than this for it.
constexpr int kNameWidth = 150;
}  // namespace

BillLinesTableModel::BillLinesTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void BillLinesTableModel::setLines(const std::vector<BillItemModel>& lines) {
  const std::size_t old = lines_.size();
  // True when the first n shown lines keep their ids. It is only called with n equal to the old
  // size when the new list is at least that long, so both indexes stay in range.
  auto sameTags = [&](std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (lines_[i].id != lines[i].id) return false;
    return true;
  };
  // Only the listed fields count. A line that differs in any other field keeps its old copy and is
  // not repainted.
  auto changed = [](const BillItemModel& a, const BillItemModel& b) {
    return a.price != b.price || a.tax != b.tax || a.quantity != b.quantity || a.name != b.name ||
           a.barcode != b.barcode || a.unit != b.unit || a.discount != b.discount || a.unitPrice != b.unitPrice ||
           a.lineNet != b.lineNet || a.lineTax != b.lineTax;
  };
  auto signalChanges = [&](std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (changed(lines_[i], lines[i])) {
        lines_[i] = lines[i];
        Q_EMIT dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
      }
    }
  };

  // The same lines with any extra ones at the end, for example [a,b] becoming [a,b,c]. Rows 0 and
  // 1 are checked for changes and row 2 is inserted.
  if (lines.size() >= old && sameTags(old)) {
    signalChanges(old);
    if (lines.size() > old) {
      beginInsertRows({}, int(old), int(lines.size()) - 1);
      lines_.insert(lines_.end(), lines.begin() + std::ptrdiff_t(old), lines.end());
      endInsertRows();
    }
    return;
  }
  // Exactly one line fewer. gone stops at the first id that differs, or at the end when the last
  // line went. For example, [a,b,c] becoming [a,c] gives gone = 1, and c is then found one place
  // later in the old list.
  if (lines.size() + 1 == old) {
    // One line gone: find it, the others must follow in order.
    std::size_t gone = 0;
    while (gone < lines.size() && lines_[gone].id == lines[gone].id) ++gone;
    bool rest = true;
    for (std::size_t i = gone; i < lines.size(); ++i)
      if (lines_[i + 1].id != lines[i].id) rest = false;
    if (rest) {
      beginRemoveRows({}, int(gone), int(gone));
      lines_.erase(lines_.begin() + std::ptrdiff_t(gone));
      endRemoveRows();
      // After the erase the two lists line up index by index, so the remaining lines can be
      // compared in place.
      signalChanges(lines.size());
      // Rows after the removed one change their number ("Sl.").
      if (gone < lines_.size()) Q_EMIT dataChanged(index(int(gone), Sl), index(int(lines_.size()) - 1, Sl));
      return;
    }
  }
  // A reorder, more than one removal or new ids in front all fall through to a full reset.
  beginResetModel();
  lines_ = lines;
  endResetModel();
}

int BillLinesTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lines_.size()); }

int BillLinesTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant BillLinesTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(lines_.size())) return {};
  const BillItemModel& line = lines_[std::size_t(index.row())];
  const int column = index.column();
  if (role == Qt::DisplayRole) {
    switch (column) {
      // The number is the row's position counted from 1 and is not stored in the line, which is
      // why removal re-signals the Sl cells below it.
      case Sl: return QString::number(index.row() + 1);
      case Barcode: return line.barcode;
      case Name: return line.name;
      case Qty: return formatNumberToFixed(line.quantity);
      // The shelf price as charged, and the line's VAT as worked out on
      // the whole line.
      case Price: return formatNumberToFixed(line.unitPrice.value_or(line.price));
      case Vat: return formatNumberToFixed(line.lineTax.value_or(line.tax));
      case Total: return formatNumberToFixed(lineTotal(line));
      case Action: return QString();
      default: return {};
    }
  }
  if (role == SuffixRole) {
    switch (column) {
      // The unit follows the quantity; the suffix colour role paints it blue.
      case Qty: return QStringLiteral(" ") + line.unit;
      case Price: {
        QString suffix = QStringLiteral(" x ") + formatNumberToFixed(line.quantity);
        // The discount part is added only when the discount is nonzero.
        if (line.discount != 0) suffix += QStringLiteral(" - ") + formatNumberToFixed(line.discount);
        return suffix;
      }
      // Without a line tax the VAT shown is the per-unit tax, so " x quantity" follows it. With
      // one, the amount is already for the whole line and no suffix is shown.
      case Vat: return line.lineTax ? QVariant() : QVariant(QStringLiteral(" x ") + formatNumberToFixed(line.quantity));
      case Total: return QStringLiteral(" ") + currency_;
      default: return {};
    }
  }
  // This role is answered for every column, including ones with no suffix; the delegate only uses
  // it when a suffix exists.
  if (role == SuffixColourRole) return column == Qty ? kBlue : kGrey;
  if (role == IconRole) {
    if (column == Qty) return int(Icon::Edit);
    if (column == Action) return int(Icon::Delete);
    return {};
  }
  if (role == Qt::ToolTipRole) {
    if (column == Name) return line.name;
    if (column == Qty) return QStringLiteral("Change quantity");
    if (column == Price && priceEditable_) return QStringLiteral("Change price or discount");
    if (column == Action) return QStringLiteral("Remove line");
    return {};
  }
  if (role == Qt::FontRole && column == Barcode) {
    QFont f;
    f.setPixelSize(11);
    return f;
  }
  // Odd rows get the grey background, giving alternating stripes; even rows return nothing and
  // stay unfilled.
  if (role == Qt::BackgroundRole && index.row() % 2 == 1) return kAlternate;
  return {};
}

QVariant BillLinesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The order must match the Column enum, since the section number indexes this array directly.
  static const char* const labels[] = {"Sl.", "Barcode", "Name", "Qty", "Price", "VAT", "Total", "Action"};
  if (section < 0 || section >= ColumnCount) return {};
  return QString::fromLatin1(labels[section]);
}

void BillItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  // The base class's paint is never called, so the row background is filled here from the model.
  const QVariant bg = index.data(Qt::BackgroundRole);
  if (bg.isValid()) painter->fillRect(option.rect, bg.value<QColor>());
  const QRect r = option.rect.adjusted(8, 0, -8, 0);
  if (index.column() == BillLinesTableModel::Action) {
    // The button is square: the cell height minus 8, capped at 28. A 44-pixel row gives min(36,
    // 28) = 28.
    const int side = std::min(r.height() - 8, 28);
    const QRect button(r.left(), r.center().y() - side / 2, side, side);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(errorColor);
    painter->drawRoundedRect(button, 6, 6);
    paintIcon(*painter, Icon::Delete, QRectF(button).adjusted(5, 5, -5, -5), Qt::white);
    painter->restore();
    return;
  }
  QFont font = option.font;
  const QVariant f = index.data(Qt::FontRole);
  if (f.isValid()) font = f.value<QFont>();
  painter->setFont(font);
  const QFontMetrics fm(font);
  QString main = index.data(Qt::DisplayRole).toString();
  if (index.column() == BillLinesTableModel::Name)
    main = fm.elidedText(main, Qt::ElideRight, std::min(kNameWidth, r.width()));
  painter->setPen(option.palette.color(QPalette::Text));
  painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, main);
  // x tracks where the drawn text ends, so the suffix and then the icon follow it with no gap in
  // between.
  int x = r.left() + fm.horizontalAdvance(main);
  const QString suffix = index.data(BillLinesTableModel::SuffixRole).toString();
  if (!suffix.isEmpty()) {
    painter->setPen(index.data(BillLinesTableModel::SuffixColourRole).value<QColor>());
    painter->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, suffix);
    x += fm.horizontalAdvance(suffix);
  }
  const QVariant icon = index.data(BillLinesTableModel::IconRole);
  if (icon.isValid()) {
    const int side = 14;
    // The icon is a 14-pixel square placed 6 pixels after the text and suffix, and centred
    // vertically.
    paintIcon(*painter, Icon(icon.toInt()), QRectF(x + 6, r.center().y() - side / 2.0, side, side), kGrey);
  }
  painter->restore();
}

// Measures the same parts that paint draws: text (names capped at kNameWidth), suffix, 24 for the
// icon, and 16 for the two 8-pixel paddings. The Action column is fixed at 40 + 16. The height is
// always 44, matching the fixed row size.
QSize BillItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QFont font = option.font;
  const QVariant f = index.data(Qt::FontRole);
  if (f.isValid()) font = f.value<QFont>();
  const QFontMetrics fm(font);
  QString main = index.data(Qt::DisplayRole).toString();
  int w = fm.horizontalAdvance(main);
  if (index.column() == BillLinesTableModel::Name) w = std::min(w, kNameWidth);
  w += fm.horizontalAdvance(index.data(BillLinesTableModel::SuffixRole).toString());
  if (index.data(BillLinesTableModel::IconRole).isValid()) w += 24;
  if (index.column() == BillLinesTableModel::Action) w = 40;
  return {w + 16, 44};
}

BillItems::BillItems(std::function<void(const BillItemModel&)> editQuantity, std::function<void(const QString&)> remove,
                     QWidget* parent)
    : QWidget(parent), editQuantity_(std::move(editQuantity)), remove_(std::move(remove)) {
  setObjectName(QStringLiteral("billItems"));
  model_ = new BillLinesTableModel(this);
  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("billTable"));
  view_->setModel(model_);
  view_->setItemDelegate(new BillItemDelegate(view_));
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setDefaultSectionSize(44);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->setShowGrid(false);
  // No selection, no editing and no focus: taps reach tapped() only through the clicked signal.
  view_->setSelectionMode(QAbstractItemView::NoSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setFocusPolicy(Qt::NoFocus);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setMouseTracking(true);
  QHeaderView* header = view_->horizontalHeader();
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setFixedHeight(44);
  header->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; color: white; font-weight: bold;"
                                       " border: none; padding-left: 8px; }")
                            .arg(primaryColor.name()));
  // Fixed widths: a row's repaint after a scan never re-measures the table.
  const int widths[] = {45, 125, 170, 115, 120, 105, 125, 70};
  for (int c = 0; c < BillLinesTableModel::ColumnCount; ++c) {
    header->setSectionResizeMode(c, QHeaderView::Interactive);
    header->resizeSection(c, widths[c]);
  }
  // The last column takes up any width left over from the fixed sizes above.
  header->setStretchLastSection(true);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  empty_ = new QLabel(QStringLiteral("No items added yet"), this);
  empty_->setObjectName(QStringLiteral("noItems"));
  empty_->setAlignment(Qt::AlignCenter);
  QPalette pal = empty_->palette();
  pal.setColor(QPalette::WindowText, kGrey);
  empty_->setPalette(pal);

  // The table stays shown (laid out and polished) under the opaque empty
  // text, so the first line of a bill costs no more than the later ones.
  empty_->setAutoFillBackground(true);
  pal.setColor(QPalette::Window, Qt::white);
  empty_->setPalette(pal);
  stack_ = new QStackedLayout(this);
  // StackAll keeps every widget of the stack visible and raises the current one, so the table
  // stays laid out beneath the label.
  stack_->setStackingMode(QStackedLayout::StackAll);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(view_);
  stack_->addWidget(empty_);
  stack_->setCurrentWidget(empty_);

  connect(view_, &QTableView::clicked, this, [this](const QModelIndex& index) { tapped(index); });
}

void BillItems::setLines(const std::vector<BillItemModel>& lines) {
  model_->setLines(lines);
  // The widgets are switched only when emptiness actually changes, so setting lines on a bill that
  // already has lines leaves the stack alone.
  if (lines.empty() != empty_->isVisibleTo(this)) {
    empty_->setVisible(lines.empty());
    stack_->setCurrentWidget(lines.empty() ? static_cast<QWidget*>(empty_) : static_cast<QWidget*>(view_));
  }
}

// Both conditions must hold: the label is visible and it is the widget on top.
bool BillItems::showsEmptyText() const { return empty_->isVisibleTo(this) && stack_->currentWidget() == empty_; }

QRect BillItems::cellRect(int row, int column) const { return view_->visualRect(model_->index(row, column)); }

void BillItems::tapped(const QModelIndex& index) {
  // An index whose row is past the current lines is ignored.
  if (!index.isValid() || index.row() >= int(model_->lines().size())) return;
  // Copy: the callbacks replace the lines.
  const BillItemModel line = model_->lines()[std::size_t(index.row())];
  // Each column matches at most one branch, so a tap fires at most one callback, and only if that
  // callback is set.
  if (index.column() == BillLinesTableModel::Qty && editQuantity_) editQuantity_(line);
  if (index.column() == BillLinesTableModel::Price && editPrice_) editPrice_(line);
  if (index.column() == BillLinesTableModel::Action && remove_) remove_(line.id);
}
