/*
 * Paints the rows of the sales table: most columns go through the default delegate shifted inward,
 * while the payment, delivery, total, created-at and actions columns are drawn by hand over the
 * style's background. sizeHint gives every row the same height and widens the icon columns and the
 * actions column. paint and editorEvent both place the action button through buttonRect, so the
 * area that takes a click is exactly the drawn button. A left-button release inside it emits
 * detailsClicked with the row number.
 */
#include "screens/sales/bill_row_delegate.h"

#include "screens/sales/sales_table_model.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <chrono>
#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/dirhams.h"
#include "components/common/snack.h"
#include "components/common/text.h"
#include "db/app_data.h"
#include "db/sales_export.h"
#include "screens/app_context.h"
#include "screens/sales/bill_details.h"
#include "screens/sales/export_range_dialog.h"
#include "utils/date_time.h"
#include "utils/int.h"

namespace {

// Side of the icon square in pixels; the 6 used with it is the gap between icon and label.
constexpr int kIconSize = 16;

// A weight of -1 or less keeps the base font's weight; `px` is truncated to whole pixels.
QFont sizedFont(const QFont& base, qreal px, int weight = -1) {
  QFont f = base;
  f.setPixelSize(static_cast<int>(px));
  if (weight > 0) f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

}  // namespace

QRect BillRowDelegate::buttonRect(const QRect& cell) {
  // An 84 by 32 button centred on the cell; QRect::center rounds down, so for a cell at (0,0)
  // sized 110 by 48 the centre is (54,23) and the button starts at (13,8), which the +1 moves back
  // onto the middle.
  const QSize size(84, 32);
  return QRect(cell.center().x() - size.width() / 2 + 1, cell.center().y() - size.height() / 2 + 1, size.width(),
               size.height());
}

QSize BillRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  // Every row gets the same height whatever its content.
  s.setHeight(kRowHeight);
  if (index.column() == SalesTableModel::Payment || index.column() == SalesTableModel::Delivery)
    s.setWidth(s.width() + kIconSize + 6);
  // The actions column is fixed at 110, wide enough for the 84 wide button.
  if (index.column() == SalesTableModel::Actions) s.setWidth(110);
  return s;
}

void BillRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int column = index.column();
  // Any column not drawn by hand is painted by the base delegate with 8 pixels of padding on the
  // left and 4 on the right.
  if (column != SalesTableModel::Payment && column != SalesTableModel::Delivery && column != SalesTableModel::Total &&
      column != SalesTableModel::Actions && column != SalesTableModel::CreatedAt) {
    QStyleOptionViewItem opt = option;
    opt.rect.adjust(8, 0, -4, 0);
    QStyledItemDelegate::paint(painter, opt, index);
    return;
  }
  // The background (selection, hover) as the style draws it, without text.
  QStyleOptionViewItem opt = option;
  // The text and icon are cleared so the style draws only the background, selection and hover; the
  // cell's content is painted by hand after it.
  initStyleOption(&opt, index);
  opt.text.clear();
  opt.icon = QIcon();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : nullptr;
  // Without a widget there is no style, and the background is skipped.
  if (style) style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect cell = option.rect;
  const QColor textColour = option.palette.color(QPalette::Text);
  const QString label = index.data(Qt::DisplayRole).toString();

  if (column == SalesTableModel::Payment || column == SalesTableModel::Delivery) {
    const QFont font = sizedFont(option.font, 14);
    const QFontMetrics fm(font);
    // Icon, gap and label are centred on the cell as one group; x is that group's left edge.
    const int w = kIconSize + 6 + fm.horizontalAdvance(label);
    const int x = cell.center().x() - w / 2;
    const int y = cell.center().y();
    // The model gives the icon as an int in IconRole, cast back to Icon.
    paintIcon(*painter, static_cast<Icon>(index.data(SalesTableModel::IconRole).toInt()),
              QRectF(x, y - kIconSize / 2.0, kIconSize, kIconSize), primaryColor);
    painter->setFont(font);
    painter->setPen(textColour);
    painter->drawText(QRect(x + kIconSize + 6, cell.top(), w, cell.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
  } else if (column == SalesTableModel::Total) {
    // The dirham sign at 10 and the amount at 12, semi-bold, as Dirhams draws
    // them.
    const QFont font = sizedFont(option.font, 12, 600);
    const QFontMetrics fm(font);
    const qreal x = cell.left() + 8;
    // The baseline sits half a cap height below the cell's middle, so the digits look vertically
    // centred.
    const qreal baseline = cell.center().y() + fm.capHeight() / 2.0;
    painter->setPen(Qt::NoPen);
    painter->setBrush(textColour);
    // The sign's path is drawn at the left padding, one pixel below the baseline.
    painter->drawPath(Dirhams::signPath(10).translated(x, baseline + 1));
    painter->setFont(font);
    painter->setPen(textColour);
    // The amount starts after the sign's width at size 10 plus 3 pixels.
    painter->drawText(QPointF(x + Dirhams::signWidth(10) + 3, baseline), label);
  } else if (column == SalesTableModel::CreatedAt) {
    painter->setFont(sizedFont(option.font, 13));
    painter->setPen(textColour);
    painter->drawText(cell.adjusted(8, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
  } else {
    // An outlined button.
    const QRectF r = QRectF(buttonRect(cell)).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool hover = option.state & QStyle::State_MouseOver;
    painter->setPen(QPen(primaryColor, 1));
    // On hover the button fills with the primary colour at alpha 24; otherwise it is only
    // outlined.
    painter->setBrush(hover ? QColor(primaryColor.red(), primaryColor.green(), primaryColor.blue(), 24)
                            : QColor(Qt::transparent));
    // A radius of half the height rounds both ends into a pill.
    painter->drawRoundedRect(r, r.height() / 2, r.height() / 2);
    painter->setFont(sizedFont(option.font, 14, 500));
    painter->setPen(primaryColor);
    painter->drawText(r, Qt::AlignCenter, label);
  }
  painter->restore();
}

bool BillRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  // Only a release on the actions column is handled here; presses and every other column go to the
  // base delegate.
  if (index.column() == SalesTableModel::Actions && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && buttonRect(option.rect).contains(mouse->position().toPoint())) {
      Q_EMIT detailsClicked(index.row());
      // Returning true consumes the release so the view doesn't handle it further.
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}
