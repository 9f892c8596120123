// How the sales table's rows are drawn: centred icon-and-label cells, the
// total with the dirham sign and a "Details" button.
#pragma once

#include <QStyledItemDelegate>

// Paints the icon-and-label cells centred, the total with the dirham sign and
// the "Details" button of each row; a click on the button emits
// detailsClicked.
class BillRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The height of a row of the sales table.
  static constexpr int kRowHeight = 48;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // Where the "Details" button sits in a cell.
  static QRect buttonRect(const QRect& cell);

 Q_SIGNALS:
  void detailsClicked(int row);
};
