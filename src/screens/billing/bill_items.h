// The bill table: one row per line of the bill in progress, or the grey text
// "No items added yet" when there is none. The model holds the lines the
// billing screen hands it and tells the view only what changed, so a scan
// that raises one quantity repaints one row.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <vector>

#include "models/bill_items.h"

class QLabel;
class QStackedLayout;
class QTableView;

class BillLinesTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Sl, Barcode, Name, Qty, Price, Vat, Total, Action, ColumnCount };
  // The grey text drawn after the main text of a cell, its colour, and the
  // icon drawn after both (Qt::DecorationRole holds an Icon value).
  enum Role { SuffixRole = Qt::UserRole + 1, SuffixColourRole, IconRole };

  explicit BillLinesTableModel(QObject* parent = nullptr);

  // Puts `lines` in place of the shown ones: rows added at the end, removed
  // or changed in place are signalled one by one; anything else resets.
  void setLines(const std::vector<BillItemModel>& lines);
  const std::vector<BillItemModel>& lines() const { return lines_; }
  void setCurrency(const QString& currency) { currency_ = currency; }
  // Whether a tap on the price changes it (the tooltip says so).
  void setPriceEditable(bool editable) { priceEditable_ = editable; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<BillItemModel> lines_;
  QString currency_ = QStringLiteral("AED");
  bool priceEditable_ = false;
};

// Paints a cell as its text, the grey suffix and a small icon; the action
// column as a red delete button.
class BillItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class BillItems : public QWidget {
  Q_OBJECT
 public:
  // editQuantity: a tap on a line's quantity (the line); remove: a tap on its
  // delete button (the line's id).
  BillItems(std::function<void(const BillItemModel&)> editQuantity, std::function<void(const QString&)> remove,
            QWidget* parent = nullptr);

  void setLines(const std::vector<BillItemModel>& lines);
  void setCurrency(const QString& currency) { model_->setCurrency(currency); }
  // A tap on a line's price calls editPrice with the line (none: the price
  // cannot be tapped).
  void setEditPrice(std::function<void(const BillItemModel&)> editPrice) {
    editPrice_ = std::move(editPrice);
    model_->setPriceEditable(bool(editPrice_));
  }
  BillLinesTableModel* model() const { return model_; }
  QTableView* view() const { return view_; }
  bool showsEmptyText() const;

  // The cell rectangle the view shows for (row, column), for tests that tap.
  QRect cellRect(int row, int column) const;

 private:
  void tapped(const QModelIndex& index);

  std::function<void(const BillItemModel&)> editQuantity_;
  std::function<void(const BillItemModel&)> editPrice_;
  std::function<void(const QString&)> remove_;
  BillLinesTableModel* model_;
  QTableView* view_;
  QLabel* empty_;
  QStackedLayout* stack_;
};
