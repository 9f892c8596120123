// The program's data, made once at start-up over the open boxes and handed
// to every screen through the application context: the repositories (with
// their indexes, built once) and the settings groups. Tests make their own
// over a test store.
//
// Owner thread only. The boxes stay open while this object lives.
#pragma once

#include "configs/invoice_configs.h"
#include "configs/price_configs.h"
#include "configs/print_configs.h"
#include "configs/scale_label_configs.h"
#include "configs/store_configs.h"
#include "configs/tax_configs.h"
#include "db/bill.h"
#include "db/category.h"
#include "db/customer.h"
#include "db/dbs.h"
#include "db/open_bill.h"
#include "db/print.h"
#include "db/product.h"
#include "db/reports.h"
#include "db/sale.h"

class AppData {
 public:
  // Every box must be open.
  explicit AppData(Boxes boxes);
  AppData(const AppData&) = delete;
  AppData& operator=(const AppData&) = delete;

  const Boxes& boxes() const { return boxes_; }

  ProductDB& products() { return products_; }
  CategoryDB& categories() { return categories_; }
  CustomerDB& customers() { return customers_; }
  OpenBillDB& openBill() { return openBill_; }
  BillDB& bills() { return bills_; }
  PrintDB& print() { return print_; }
  ReportsDB& reports() { return reports_; }
  SaleDB& sales() { return sales_; }

  StoreConfigs& storeConfigs() { return storeConfigs_; }
  TaxConfigs& taxConfigs() { return taxConfigs_; }
  InvoiceConfigs& invoiceConfigs() { return invoiceConfigs_; }
  PriceDiscountConfigs& priceDiscountConfigs() { return priceDiscountConfigs_; }
  PrintConfigs& printConfigs() { return printConfigs_; }
  ScaleLabelConfigs& scaleLabelConfigs() { return scaleLabelConfigs_; }

  // Builds the repositories' indexes for up to `budget`; true once all are
  // built. Start-up calls it in slices after the window is shown, so the
  // first scan and the first sales page are as quick as later ones. The
  // slice that ends it also takes the till's reads once.
  bool warmUp(std::chrono::microseconds budget);

 private:
  Boxes boxes_;
  bool productsWarm_ = false;  // the product index is built
  ProductDB products_;
  CategoryDB categories_;
  CustomerDB customers_;
  OpenBillDB openBill_;
  BillDB bills_;
  PrintDB print_;
  ReportsDB reports_;
  SaleDB sales_{*this};
  StoreConfigs storeConfigs_;
  TaxConfigs taxConfigs_;
  InvoiceConfigs invoiceConfigs_;
  PriceDiscountConfigs priceDiscountConfigs_;
  PrintConfigs printConfigs_;
  ScaleLabelConfigs scaleLabelConfigs_;
};
