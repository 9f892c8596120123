// The till: the bill in progress as a table, the customer and totals panels
// below it, and the quick-pick panel at the side. Products come in by the
// barcode scanner, a tile or the product search; checkout stores the bill.
//
// The bill in progress is stored as it changes (OpenBillDB) and shown again
// when the screen is built, so it outlives a change of section and a
// restart; only Clear (after asking) or a saved sale empties it. Keys: F3
// product search, F4 customer search, F12 checkout (when the bill has lines).
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "calculations/bill_calculation.h"
#include "models/bill_items.h"
#include "models/product.h"
#include "utils/scale_label.h"

class AppContext;
class BarcodeListener;
class BillCustomer;
class BillItems;
class BillingProducts;
class BillingSummary;
class CheckoutWidget;
struct LinePriceChange;
class PrinterService;
struct SavedSale;

class Billing : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kScanBufferMs = 100;

  explicit Billing(AppContext& context, QWidget* parent = nullptr);
  ~Billing() override;

  const std::vector<BillItemModel>& lines() const { return lines_; }

  // The operations on the bill in progress; each puts a new list in place of
  // the old one and redraws the table and the totals.
  void addToBill(const Product& product);
  void setLineQuantity(const QString& productId, double quantity);
  void removeLine(const QString& lineId);
  void clearBill();
  // What "Clear" does: asks first when the bill has lines, then clears.
  void askToClearBill();

  // A code from the barcode scanner.
  void scanned(const QString& code);
  // Adds what a scale label says of its product to the bill.
  void addWeighed(const scalelabel::Label& label);

  void openCheckout();
  void openProductSearch();
  void openCustomerSearch();
  void openQuantityDialog(const BillItemModel& line);
  // The line's price and discount, when the pricing settings allow either.
  void openLinePriceDialog(const BillItemModel& line);
  void changeLinePrice(const QString& lineId, const LinePriceChange& change);

  BillItems* billItems() const { return items_; }
  BillingSummary* summary() const { return summary_; }
  BillCustomer* customerPanel() const { return customer_; }
  BillingProducts* quickPick() const { return products_; }
  BarcodeListener* listener() const { return listener_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Shows `lines` and stores them as the open bill.
  void setLines(std::vector<BillItemModel> lines);
  TaxTerms taxTerms() const;
  // Shows `lines` only.
  void showLines(std::vector<BillItemModel> lines);
  void saleSaved(const SavedSale& sale);
  void saleFailed(const SavedSale& sale, const QString& reason);
  void print(const SavedSale& sale);

  AppContext& context_;
  std::vector<BillItemModel> lines_;
  BillItems* items_;
  BillingSummary* summary_;
  BillCustomer* customer_;
  BillingProducts* products_;
  BarcodeListener* listener_;
  PrinterService* printer_;
  QPointer<CheckoutWidget> checkout_;
  bool allowPriceChange_ = false;
  bool allowLineDiscount_ = true;  // while the checkout dialog is open
};
