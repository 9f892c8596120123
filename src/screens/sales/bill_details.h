// A stored bill shown read-only: number, time, customer, lines and totals,
// with "Print Receipt" to print its receipt again on the default printer.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

#include "models/bill.h"
#include "receipt/receipt.h"

class AppContext;
class PrinterService;
class QLabel;
class QPushButton;

// The lines of one bill: item, barcode, quantity with unit, net price, tax of
// the line and line total.
class BillLinesModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Number, Item, Barcode, Quantity, Price, Tax, LineTotal, ColumnCount };
  BillLinesModel(std::vector<BillItemModel> lines, QString taxLabel, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // price x quantity + tax of the line - its discount.
  static double lineTotal(const BillItemModel& line);
  static double lineTax(const BillItemModel& line);

 private:
  std::vector<BillItemModel> lines_;
  QString taxLabel_;
};

class BillDetailsDialog : public QDialog {
  Q_OBJECT
 public:
  // The dialog keeps its own copy of the bill.
  BillDetailsDialog(AppContext& context, const BillModel& bill, QWidget* parent = nullptr);
  ~BillDetailsDialog() override;

  // Builds the bill's receipt (its own time and totals) and sends it to the
  // default printer; the outcome shows under the totals.
  void printReceipt();
  // The bill's receipt as sold, with the store and settings as stored now;
  // "Preview" shows it.
  Receipt receipt() const;
  Receipt receiptOf(const BillModel& bill) const;
  // Opens "Return items" for the bill (a sold bill, not a return).
  void openReturn();

 private:
  QString returnsText() const;
  // Sends the receipt of `bill` (this one, or a return just made of it).
  // The drawer opens only with money changing hands: for a return's refund,
  // never for a reprint.
  void printBill(const BillModel& bill, bool mayOpenDrawer);

  AppContext& ctx_;
  BillModel bill_;
  PrinterService* service_;
  QPushButton* print_;
  QPushButton* return_ = nullptr;
  QLabel* returns_;
  QLabel* status_;
};
