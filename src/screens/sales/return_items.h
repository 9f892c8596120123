// "Return items" for a sold bill: its lines with what is still returnable,
// the quantity of each to take back (every line in full with one key), the
// refund method, and a confirmation before the return is recorded.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

#include "calculations/bill_return.h"
#include "models/bill.h"

class AppContext;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// The sold lines: item, sold, returned before, left, and the quantity to
// return now (editable, from 0 to what is left).
class ReturnLinesModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Item, Sold, Returned, Left, Return, ColumnCount };
  explicit ReturnLinesModel(std::vector<ReturnableLine> lines, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Every line's quantity to return set to what is left.
  void returnAll();
  // The lines with a quantity above zero.
  std::vector<ReturnPick> picks() const;

 private:
  std::vector<ReturnableLine> lines_;
  std::vector<double> chosen_;
};

class ReturnItemsDialog : public QDialog {
  Q_OBJECT
 public:
  ReturnItemsDialog(AppContext& context, const BillModel& sold, QWidget* parent = nullptr);

  ReturnLinesModel* linesModel() const { return model_; }
  QTableView* linesView() const { return view_; }
  QPushButton* returnAllButton() const { return all_; }
  QComboBox* refundBox() const { return refund_; }
  QPushButton* confirmButton() const { return confirm_; }
  QLabel* statusLabel() const { return status_; }

  // Asks to confirm, then records the return; the dialog is accepted once
  // it is stored, and says why when it is not.
  void confirm();
  // The return recorded, once the dialog was accepted.
  const std::optional<BillModel>& recorded() const { return recorded_; }

 private:
  void fail(const QString& why);

  AppContext& ctx_;
  BillModel sold_;
  ReturnLinesModel* model_;
  QTableView* view_;
  QPushButton* all_;
  QComboBox* refund_;
  QPushButton* confirm_;
  QLabel* status_;
  std::optional<BillModel> recorded_;
};
