// Asks for the first and the last day of a CSV export.
#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QPushButton;

class ExportRangeDialog : public QDialog {
  Q_OBJECT
 public:
  ExportRangeDialog(QDate from, QDate to, QWidget* parent = nullptr);
  QDate from() const;
  QDate to() const;
  // Sets both days, as the cashier would pick them.
  void setRange(QDate from, QDate to);

 private:
  void check();
  QDateEdit* from_;
  QDateEdit* to_;
  QPushButton* ok_;
};
