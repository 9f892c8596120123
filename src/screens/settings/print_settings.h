// The print page: the paper size, whether cash sales open the cash
// drawer, a test print and a drawer
// pulse on the default printer with what happened, a printer search through
// the printer service (the spooler's printers, and Bluetooth LE ones where
// the build has Bluetooth; a build without it says so under the search
// button), and the printers found, with a tick on the default
// one. The tick follows the stored default printer through the
// main box's change listenable.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>

#include "db/print.h"
#include "services/printer_device.h"
#include "store/norv.h"

class AppContext;
class PrinterService;
class QLabel;
class QListView;
class QPushButton;
class Switch;
class ToggleRow;
struct PrintResult;

// The printers found, in the order received, and which one is the default.
class PrinterListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { DefaultRole = Qt::UserRole + 1, AddressRole };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  const QList<PrinterDevice>& printers() const { return printers_; }
  void setPrinters(const QList<PrinterDevice>& printers);
  void setDefault(const std::optional<DefaultPrinter>& printer);
  bool isDefault(int row) const;
  // "Unknown Printer" for a device without a name.
  static QString displayName(const PrinterDevice& printer);

 private:
  QList<PrinterDevice> printers_;
  std::optional<DefaultPrinter> default_;
};

// A printer row: print icon, name, and a green tick on the default printer.
class PrinterRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class PrintSettings : public QWidget {
  Q_OBJECT
 public:
  explicit PrintSettings(AppContext& context, QWidget* parent = nullptr);
  ~PrintSettings() override;

  ToggleRow* paperButtons() const { return paper_; }
  QPushButton* scanButton() const { return scan_; }
  PrinterListModel* model() const { return model_; }
  QListView* printerList() const { return list_; }
  QWidget* printersSection() const { return section_; }
  bool isScanning() const { return scanning_; }
  Switch* drawerSwitch() const { return drawer_; }
  QPushButton* testPrintButton() const { return testPrint_; }
  QPushButton* openDrawerButton() const { return openDrawer_; }
  QLabel* statusLabel() const { return status_; }
  // "Bluetooth is not available in this build"; null in a build with it.
  QLabel* bluetoothNote() const { return bluetoothNote_; }

  void toggleScan();
  // A tap on the printer in `row`.
  void choose(int row);

 private:
  void choosePaper(const QString& size);
  void setOpenDrawer(bool on);
  // "Test print" and "Open drawer": sent to the default printer; the status
  // line says what happened.
  void testPrint();
  void openDrawer();
  void showOutcome(const PrintResult& result, const QString& sent);
  void refreshDefault();
  void showSection();

  AppContext& context_;
  PrinterService* service_;
  bool scanning_ = false;
  ToggleRow* paper_;
  QPushButton* scan_;
  Switch* drawer_;
  QPushButton* testPrint_;
  QPushButton* openDrawer_;
  QLabel* status_;
  QLabel* bluetoothNote_ = nullptr;
  QWidget* section_;
  QListView* list_;
  PrinterListModel* model_;
};
