// Writes a known set of records, settings and bills into the boxes of the
// folder given as the only argument, waits until the files have them, and
// ends the process without closing any box.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "configs/invoice_configs.h"
#include "configs/store_configs.h"
#include "configs/tax_configs.h"
#include "db/app_data.h"
#include "db/bill.h"
#include "db/category.h"
#include "db/customer.h"
#include "db/dbs.h"
#include "db/print.h"
#include "db/product.h"
#include "restart_fixture.h"
#include "utils/clock.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    norv::EventQueue queue;
    norv::NorvImpl norv(queue.poster());
    norv.init(argv[1]);
    auto opened = openAllBoxes(norv);
    queue.runUntil([&] { return opened.isDone(); });
    AppData data(opened.wait());

    Clock::setFixedMicros(restart::kBillTime);
    std::vector<norv::Completion<>> last;

    data.storeConfigs().updateStoreData({QStringLiteral(" 12 Souk St "), QStringLiteral("Shop@Grocer.ae"),
                                         QStringLiteral("  Corner Grocery "), QStringLiteral("04 123 4567")});
    data.taxConfigs().defaultTaxRate(7.5);
    data.taxConfigs().taxCalculationMethod(QStringLiteral("Inclusive"));
    data.invoiceConfigs().invoicePrefix(QStringLiteral(" inv/ "));
    std::vector<QString> numbers;
    for (int i = 0; i < 3; ++i) numbers.push_back(data.invoiceConfigs().generateNextInvoiceNumber());

    Product p(QStringLiteral("Basmati Rice 5kg"), QStringLiteral("6291041500213"), 42.5, 35.0,
              QString::fromLatin1(restart::kCategoryId), 20, QString(), std::nullopt);
    p.id = QString::fromLatin1(restart::kProductId);
    data.products().saveProduct(p);
    data.products().incrementUsage(p.id);
    last.push_back(data.products().incrementUsage(p.id));

    Category c(QStringLiteral("Grains"));
    c.id = QString::fromLatin1(restart::kCategoryId);
    last.push_back(data.categories().saveCategory(c));

    CustomerModel customer(QStringLiteral("Fatima Noor"), QStringLiteral("0501234567"),
                           QStringLiteral("fatima@example.ae"), QStringLiteral("Deira"), QString(),
                           CustomerType::business, CustomerStatus::active, QString::fromLatin1(restart::kCustomerId));
    last.push_back(data.customers().saveCustomer(customer));
    data.customers().setCurrentCustomer(customer.id);

    BillDB bills(data.boxes().bills);
    for (int i = 0; i < 3; ++i) {
      Clock::setFixedMicros(restart::kBillTime + i * restart::kMinute);
      BillModel b =
          BillModel::create(numbers[i], customer.id, customer.fullName,
                            {BillItemModel::fromProduct(p.barcode, p.name, p.id, p.weightUnit, 40.48, 1.5 + i, 2.02)});
      b.id = QString::fromLatin1(restart::kBillIds[i]);
      bills.saveBill(b);
    }
    last.push_back(bills.saveBill(BillModel::fromMap(
        data.boxes().bills->get(restart::kBillIds[2]).as<norv::Map>())));  // same bill again, last write
    // The last write of the main box: each box writes in order, so when it is
    // on file every earlier setting is too.
    last.push_back(
        data.print().saveDefaultPrinter(QStringLiteral("TM-T20"), QStringLiteral("USB"), QStringLiteral("TM-T20")));

    for (auto& c : last) {
      queue.runUntil([&] { return c.isDone(); });
      c.wait();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "restart writer failed: %s\n", e.what());
    return 1;
  }
  std::fflush(stdout);
  std::_Exit(0);  // no box is closed: the process simply ends
}
