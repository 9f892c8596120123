// Products > Export and Products > Import: the catalogue as a CSV file for a
// spreadsheet program. The import shows what the file would add and change
// and every row it cannot take, with the reason, before anything is stored;
// a large file is read with a progress bar and can be stopped. "Import"
// stores the whole plan in one step, or nothing.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

#include "db/catalogue_csv.h"

class AppContext;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;

// The rows of an import's preview: those not taken first, then those added,
// then those changed.
class ImportPreviewModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Action, Line, Barcode, Name, Detail, kColumnCount };
  explicit ImportPreviewModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void setPlan(const catalogue_csv::Plan* plan);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // What a change row says changes ("price 3.00 → 3.50; stock 4 → 9").
  static QString changeText(const catalogue_csv::Change& change);

 private:
  const catalogue_csv::Plan* plan_ = nullptr;
};

class ImportDialog : public QDialog {
  Q_OBJECT
 public:
  // Rows planned per turn of the event loop.
  static constexpr std::size_t kSlice = 500;

  ImportDialog(AppContext& context, catalogue_csv::Table table, QWidget* parent = nullptr);

  bool isPlanned() const { return planned_; }
  const catalogue_csv::Plan& plan() const { return planner_->plan(); }
  QProgressBar* progress() const { return progress_; }
  QLabel* summary() const { return summary_; }
  QTableView* preview() const { return table_; }
  ImportPreviewModel* previewModel() const { return model_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The products written by a finished import (0 before).
  std::size_t written() const { return written_; }

  // Stores the plan; the dialog closes when it has landed.
  void runImport();
  // Esc and Cancel stop the reading; while the plan is being stored the
  // dialog stays until the write has answered.
  void reject() override;

 private:
  void planSome();
  void showPreview();

  AppContext& context_;
  std::unique_ptr<catalogue_csv::Planner> planner_;
  bool planned_ = false;
  bool importing_ = false;
  std::size_t written_ = 0;
  QTimer planning_;
  QStackedWidget* pages_;
  QProgressBar* progress_;
  QLabel* progressText_;
  QLabel* summary_;
  QTableView* table_;
  ImportPreviewModel* model_;
  QPushButton* import_;
  QPushButton* cancel_;
};

// Asks for a file and writes every product to it; a banner says how it went.
void exportCatalogue(AppContext& context, QWidget* parent);
// Asks for a file and runs the import dialog over it; `onImported` runs once
// an import has been stored.
void importCatalogue(AppContext& context, QWidget* parent, const std::function<void()>& onImported);
