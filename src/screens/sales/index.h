// The sales history: every stored bill, newest first, 50 to a page, with the
// bill's details (and a reprint of its receipt) and an export of a date range
// to a CSV file.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "screens/sales/bill_row_delegate.h"
#include "screens/sales/sales_table_model.h"

class AppContext;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class SalesCsvExport;

class SalesIndex : public QWidget {
  Q_OBJECT
 public:
  explicit SalesIndex(AppContext& context, QWidget* parent = nullptr);
  ~SalesIndex() override;

  SalesTableModel* source() const { return source_; }
  // Shows the bill of the page's row `row` in the details dialog.
  void showDetails(int row);
  // Asks for a date range and a file, then writes the CSV in slices.
  void exportCsv();
  bool exporting() const { return static_cast<bool>(export_); }

 private:
  void goToPage(int page);
  void updatePager();
  void exportSlice();
  void endExport(bool cancelled);

  AppContext& ctx_;
  SalesTableModel* source_;
  QTableView* table_;
  QLabel* empty_;
  QLabel* count_;
  QLabel* pageLabel_;
  QPushButton* first_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* last_;
  QPushButton* exportButton_;
  QWidget* progressRow_;
  QProgressBar* progress_;
  QLabel* progressText_;
  std::unique_ptr<SalesCsvExport> export_;
  QTimer exportTimer_;
};
