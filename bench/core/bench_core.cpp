// Measures the till's core on a generated shop and prints every figure beside
// its target:
//   open the seven boxes       openAllBoxes on the generated files
//   findByBarcode              random existing and missing barcodes
//   getMostUsedProducts        the ten most used products
//   getPaginatedBills(1, 50)   the newest page of the sales history
//   four report computations   saveCurrentMonthReport, saveLastMonthSales,
//                              saveLast7DaysSales, saveMonthlyWeeklySales
//   resident memory            of the measuring process with every box open
//                              and every index built, against the box files
// The first call of each repository builds its index of decoded records; it
// is shown on its own ("first call") beside the steady figures.
//
// Usage: bench_core [--products N] [--bills N] [--dir DIR] [--keep]
//   Without --dir the shop is generated into a new folder under the system
//   temp folder, measured, and removed (unless --keep). With --dir pointing
//   at a folder that already holds box files they are measured as they are.
// The measuring runs in a fresh child process so that the generator's memory
// does not count.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "calculations/bill_calculation.h"
#include "cpu_time.h"
#include "db/app_data.h"
#include "db/bill.h"
#include "db/dbs.h"
#include "db/product.h"
#include "db/reports.h"
#include "models/bill.h"
#include "models/bill_items.h"
#include "models/category.h"
#include "models/customer.h"
#include "models/product.h"
#include "store/norv.h"
#include "utils/clock.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// Elapsed time on the steady clock as fractional milliseconds, so a wall-clock change cannot skew
// it; the fraction keeps the sub-millisecond part that the per-call figures turn into microseconds
// by multiplying by 1000.
double msSince(Steady::time_point t0) { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); }

using bench::threadCpuMs;

// Reads the second field of /proc/self/statm, which counts resident pages, and turns pages into
// KiB through the page size: with 4096-byte pages each page is 4 KiB, so 25,000 resident pages
// give 100,000 KiB. If the file cannot be read, both fields stay 0 and the result is 0.
long currentRssKiB() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Serves both void completions (close) and completions that carry a value (open, mark), so each
// call site can wait in a single line.
template <class T>
T await(norv::EventQueue& q, const norv::Completion<T>& c) {
  // The queue is pumped on the calling thread until isDone holds, so wait() below is only reached
  // once the completion has finished.
  q.runUntil([&] { return c.isDone(); });
  if constexpr (std::is_void_v<T>) {
    c.wait();
  } else {
    return c.wait();
  }
}

// --- realistic data ---------------------------------------------------------

const char* const kBrands[] = {"Al Ain",     "Almarai",  "Al Rawabi", "Lurpak",    "Nestle",
                               "Kellogg's",  "Heinz",    "Knorr",     "Maggi",     "Lipton",
                               "Nido",       "Puck",     "Kiri",      "President", "Tiffany",
                               "Americana",  "Sadia",    "Al Islami", "Baladna",   "Masafi",
                               "Oasis",      "Aquafina", "Pepsi",     "Coca-Cola", "Lay's",
                               "Pringles",   "Galaxy",   "Cadbury",   "Barilla",   "Tilda",
                               "India Gate", "Daawat",   "Abu Kass",  "Goody",     "Freshly",
                               "Ariel",      "Persil",   "Fairy",     "Dettol",    "Colgate",
                               "Signal",     "Dove",     "Lux",       "Pantene",   "Head & Shoulders",
                               "Pampers",    "Huggies",  "Fine",      "Tide",      "Emirates Farm"};

// Item names; generate joins them with a brand, a variant and a size into each product name.
const char* const kItems[] = {"Fresh Milk",
                              "Full Cream Milk",
                              "Low Fat Milk",
                              "Laban",
                              "Yoghurt",
                              "Greek Yoghurt",
                              "Butter",
                              "Cheddar Cheese",
                              "Cream Cheese",
                              "Feta Cheese",
                              "Labneh",
                              "Eggs",
                              "Orange Juice",
                              "Mango Juice",
                              "Apple Juice",
                              "Mineral Water",
                              "Sparkling Water",
                              "Cola",
                              "Lemon Soda",
                              "Corn Flakes",
                              "Oats",
                              "Muesli",
                              "Basmati Rice",
                              "Sella Rice",
                              "Spaghetti",
                              "Penne Pasta",
                              "Macaroni",
                              "Tomato Ketchup",
                              "Mayonnaise",
                              "Chicken Stock",
                              "Instant Noodles",
                              "Black Tea",
                              "Green Tea",
                              "Instant Coffee",
                              "Milk Powder",
                              "Sunflower Oil",
                              "Olive Oil",
                              "Corn Oil",
                              "Sugar",
                              "Brown Sugar",
                              "Flour",
                              "Whole Wheat Flour",
                              "Salt",
                              "Black Pepper",
                              "Chilli Powder",
                              "Turmeric",
                              "Cumin",
                              "Tomato Paste",
                              "Chickpeas",
                              "Red Lentils",
                              "Kidney Beans",
                              "Tuna Chunks",
                              "Sardines",
                              "Frozen Chicken",
                              "Chicken Nuggets",
                              "Beef Burger",
                              "Frozen Peas",
                              "Mixed Vegetables",
                              "French Fries",
                              "Potato Chips",
                              "Chocolate Bar",
                              "Biscuits",
                              "Wafers",
                              "Dates",
                              "Honey",
                              "Strawberry Jam",
                              "Peanut Butter",
                              "Hummus",
                              "Arabic Bread",
                              "White Bread",
                              "Brown Bread",
                              "Croissants",
                              "Laundry Detergent",
                              "Dishwashing Liquid",
                              "Hand Wash",
                              "Toothpaste",
                              "Shampoo",
                              "Soap Bar",
                              "Diapers",
                              "Facial Tissues",
                              "Kitchen Towels",
                              "Toilet Rolls",
                              "Bleach",
                              "Floor Cleaner",
                              "Aluminium Foil"};

// The empty first entry leaves roughly one name in ten without a variant; every other entry ends
// in a space because the name format "%1 %2%3 %4" puts the variant and the item side by side with
// no space between them.
const char* const kVariants[] = {"",        "Organic ", "Light ",   "Classic ", "Premium ",
                                 "Family ", "Value ",   "Natural ", "Extra ",   "Original "};

const char* const kSizes[] = {"100g", "200g",  "250g",      "400g",       "500g",       "1kg",   "2kg",
                              "5kg",  "150ml", "250ml",     "330ml",      "500ml",      "1L",    "1.5L",
                              "2L",   "6x1L",  "Pack of 6", "Pack of 12", "Pack of 24", "10pcs", "30pcs"};

// The first customers that generate creates take these names in order, and a bill for customer
// index c below this array's size is given the same name, so the bill's stored name matches the
// customer record; fromUtf8 also carries the non-Latin entry through.
const char* const kCustomers[] = {"Fatima Al Mansoori", "Ahmed Khan",  "Priya Nair",   "Omar Haddad",
                                  "محمد العلي",         "Sara Thomas", "Yousef Saleh", "Anil Kumar"};
// One Category is stored per entry, and each product draws one of their ids at random.
const char* const kCategories[] = {"Dairy",         "Bakery", "Beverages",    "Breakfast",  "Rice & Grains",
                                   "Pasta",         "Sauces", "Tea & Coffee", "Oils",       "Spices",
                                   "Canned",        "Frozen", "Snacks",       "Sweets",     "Household",
                                   "Personal Care", "Baby",   "Fruits",       "Vegetables", "Meat"};

// A valid EAN-13: twelve digits and their check digit.
std::string ean13(std::uint64_t twelveDigits) {
  // Twelve digits, the check digit and the terminating NUL.
  char d[14];
  // %012llu left-pads with zeros to twelve digits; every caller passes a three-digit prefix times
  // 10^9 plus less than 10^9, so the value always has exactly twelve digits.
  std::snprintf(d, sizeof d, "%012llu", static_cast<unsigned long long>(twelveDigits));
  int sum = 0;
  // Weights alternate 1, 3, 1, ... starting from the leftmost digit: for 400000000000 the sum is
  // 4, so the check digit is (10 - 4) % 10 = 6 and the code is 4000000000006.
  for (int i = 0; i < 12; ++i) sum += (d[i] - '0') * (i % 2 == 0 ? 1 : 3);
  // The outer % 10 gives 0 rather than 10 when the sum is already a multiple of ten.
  d[12] = static_cast<char>('0' + (10 - sum % 10) % 10);
  d[13] = '\0';
  return d;
}

// Holds what a bill line needs from a product, so bills can be built from memory without reading
// the products box back.
struct GeneratedProduct {
  QString id, name, barcode, unit;
  // Given to unitPricing as a tax-exclusive price at 5 %, and copied as is onto each line's
  // unitPrice.
  double price;
};

// Fills the boxes under dir with categories, products, customers and then bills, in that order
// because products take category ids and bills take products and customer ids. Records go in
// batches of 2000, and each putAll is awaited before the next batch is built, so only one batch is
// held at a time. Every open box is closed before returning. With a fixed seed the random choices
// repeat from run to run, while the bill times move with the current clock.
void generate(const fs::path& dir, int productCount, int billCount, int customerCount, int days) {
  const auto t0 = Steady::now();
  norv::EventQueue queue;
  norv::NorvImpl norv(queue.poster());
  norv.init(dir.string());
  const Boxes boxes = await(queue, openAllBoxes(norv));
  // Fixed seed, so the same counts give the same names, prices and picks on every run.
  std::mt19937_64 rng(20250312);

  // Categories.
  std::vector<QString> categoryIds;
  {
    std::vector<std::pair<norv::Key, norv::Value>> batch;
    for (const char* name : kCategories) {
      Category c{QString::fromUtf8(name)};
      categoryIds.push_back(c.id);
      batch.emplace_back(c.id.toStdString(), norv::Value(c.toMap()));
    }
    // Categories are few, so they go in a single putAll.
    await(queue, boxes.categories->putAll(std::move(batch)));
  }

  // Products: brand + variant + item + size, EAN-13 barcodes from a few
  // country prefixes (629 for the Emirates), Zipf-like usage counts.
  const std::uint64_t prefixes[] = {629, 628, 890, 500, 400, 300, 800, 869};
  // Kept in memory for the bill lines; reserve avoids reallocation for the full count.
  std::vector<GeneratedProduct> products;
  products.reserve(static_cast<std::size_t>(productCount));
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  {
    std::vector<std::pair<norv::Key, norv::Value>> batch;
    for (int i = 0; i < productCount; ++i) {
      const QString name = QStringLiteral("%1 %2%3 %4")
                               .arg(QString::fromUtf8(kBrands[rng() % std::size(kBrands)]),
                                    QString::fromUtf8(kVariants[rng() % std::size(kVariants)]),
                                    QString::fromUtf8(kItems[rng() % std::size(kItems)]),
                                    QString::fromUtf8(kSizes[rng() % std::size(kSizes)]));
      // The prefix cycles through the eight entries with i, and the body is i * 7919 mod 10^9: i =
      // 0 gives 629000000000 and i = 1 gives 628000000000 + 7919. 7919 is divisible by neither 2
      // nor 5, so the body differs for every i below 10^9 and no two products share a barcode.
      const std::uint64_t base = prefixes[static_cast<std::size_t>(i) % std::size(prefixes)] * 1'000'000'000ULL +
                                 static_cast<std::uint64_t>(i) * 7919 % 1'000'000'000ULL;
      // Cubing the uniform draw pushes most prices toward the cheap end, and the result is rounded
      // to quarters: a draw of 0.5 gives 0.5 + 15 = 15.5, and 0.9 gives 87.98, which rounds to
      // 88.0. Prices range from 0.5 to 120.5.
      const double price = std::round((0.5 + 120.0 * std::pow(u01(rng), 3)) * 4) / 4 + 0.0;
      // The fourth argument is 70 % of the price rounded to cents (15.5 gives 10.85); the sixth is
      // a random whole number from 0 to 499.
      Product p(name, QString::fromStdString(ean13(base)), price, std::round(price * 70) / 100,
                categoryIds[rng() % categoryIds.size()], static_cast<qint64>(rng() % 500), QString(), std::nullopt);
      // Every ninth product, starting with i = 0, is weighed in kg; its bill quantities are then
      // fractional.
      const bool loose = i % 9 == 0;
      p.weightUnit = loose ? QStringLiteral("kg") : QStringLiteral("pc");
      // 20000 / (1 + k) with k from 0 to 49999, truncated: k = 0 gives 20000, k = 1 gives 10000
      // and k = 99 gives 200, and every k of 20000 or more gives 0, so about 60 % of products have
      // a count of 0.
      p.usageCount = static_cast<qint64>(20000.0 / (1.0 + static_cast<double>(rng() % 50000)));
      products.push_back({p.id, p.name, p.barcode, p.weightUnit, p.price});
      batch.emplace_back(p.id.toStdString(), norv::Value(p.toMap()));
      // std::exchange hands the full batch to putAll and leaves an empty vector to fill again.
      if (batch.size() == 2000) await(queue, boxes.products->putAll(std::exchange(batch, {})));
    }
    // Writes the last partial batch, for example 1,000 records when the count is 101,000.
    if (!batch.empty()) await(queue, boxes.products->putAll(std::move(batch)));
  }
  std::printf("  generated %d products in %.1f s\n", productCount, msSince(t0) / 1000);

  // Customers: the named ones bills refer to, then numbered ones.
  std::vector<QString> customerIds;
  {
    std::vector<std::pair<norv::Key, norv::Value>> batch;
    for (int i = 0; i < customerCount; ++i) {
      // Indices below the named list's size take those names, and later ones are numbered; bills
      // rebuild the same name from the same index.
      const QString name = i < static_cast<int>(std::size(kCustomers)) ? QString::fromUtf8(kCustomers[i])
                                                                       : QStringLiteral("Customer %1").arg(i);
      // The phone number is "+9715" followed by 10000000 + i, so each customer's number is
      // distinct.
      CustomerModel c(name, QStringLiteral("+9715%1").arg(10000000 + i), QString(), QStringLiteral("Dubai"), QString(),
                      CustomerType::individual, CustomerStatus::active);
      customerIds.push_back(c.id);
      batch.emplace_back(c.id.toStdString(), norv::Value(c.toMap()));
      if (batch.size() == 2000) await(queue, boxes.customers->putAll(std::exchange(batch, {})));
    }
    if (!batch.empty()) await(queue, boxes.customers->putAll(std::move(batch)));
  }

  // Bills: `days` days up to now, during opening hours, 1 to 8 lines of
  // popular products (a quarter of sales from the 2,000 best sellers),
  // 5 % VAT priced as the till prices it; one in five for a named customer,
  // a few paid otherwise than in cash, delivered or part-paid.
  const auto t1 = Steady::now();
  // Read once, so every bill time is measured against the same instant and none lies after it.
  const qint64 now = Clock::nowMicros();
  // The span in microseconds: the default 730 days is 63,072,000,000,000 µs.
  const qint64 span = static_cast<qint64>(days) * 86'400'000'000LL;
  std::vector<std::pair<norv::Key, norv::Value>> batch;
  // Invoice numbers run from INV-1000 upward in generation order, and since dates are drawn at
  // random they do not follow date order.
  int invoice = 1000;
  for (int i = 0; i < billCount; ++i) {
    // From 1 to 8 lines per bill.
    const int lines = 1 + static_cast<int>(rng() % 8);
    std::vector<BillItemModel> items;
    for (int l = 0; l < lines; ++l) {
      // A quarter of the picks come from the first min(2000, count) products in the catalogue, and
      // the rest come from the whole catalogue.
      const std::size_t pick =
          u01(rng) < 0.25 ? rng() % std::min<std::size_t>(2000, products.size()) : rng() % products.size();
      const auto& gp = products[pick];
      const auto unit = unitPricing(gp.price, QStringLiteral("exclusive"), 5.0);
      // Weighed items get 0.2 to 2.2 kg to the gram; other items get 1 to 3 pieces.
      const double qty = gp.unit == QLatin1String("kg") ? std::round((0.2 + u01(rng) * 2.0) * 1000) / 1000
                                                        : static_cast<double>(1 + rng() % 3);
      // unitPricing's per-unit price and tax go into the line; unitPrice and taxRate are then set
      // to the product's listed price and 5 %, whatever fromProduct put there.
      BillItemModel line = BillItemModel::fromProduct(gp.barcode, gp.name, gp.id, gp.unit, unit.price, qty, unit.tax);
      line.unitPrice = gp.price;
      line.taxRate = 5.0;
      items.push_back(std::move(line));
    }
    // Each line's net and VAT, as the till stores them.
    items = priceBill(items, QStringLiteral("exclusive")).lines;
    // Both stay empty for about four bills in five, and for every bill when no customers were
    // generated, which is the default of 0.
    std::optional<QString> customer, customerId;
    // The empty check matters because customerCount defaults to 0, and rng() % 0 would be
    // undefined.
    if (rng() % 5 == 0 && !customerIds.empty()) {
      const std::size_t c = rng() % customerIds.size();
      customerId = customerIds[c];
      // Rebuilds the name the customer was stored with at the same index, so the bill and the
      // customer agree.
      customer = c < std::size(kCustomers) ? QString::fromUtf8(kCustomers[c]) : QStringLiteral("Customer %1").arg(c);
    }
    BillModel b = BillModel::create(QStringLiteral("INV-%1").arg(invoice++), customerId, customer, std::move(items));
    // A day in the span, a time between 08:00 and 23:00 local.
    const qint64 day = now - static_cast<qint64>(u01(rng) * static_cast<double>(span));
    const QDate date = timeconv::localFromMicros(day).date();
    // Local midnight of that date, in microseconds.
    const qint64 midnight = QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch() * 1000;
    // 08:00 plus up to 15 hours keeps the time before 23:00; the clamp to now - 1 keeps a bill
    // drawn for later today in the past, so a run at 10:00 that draws 14:00 today stores now - 1.
    b.createdAtMicros =
        std::min(now - 1, midnight + 8 * 3'600'000'000LL + static_cast<qint64>(u01(rng) * 15 * 3'600'000'000.0));
    // Each value of r from 0 to 5 covers one bill in twenty: card, online, delivery, pickup,
    // unpaid and half-paid; the rest are plain sales.
    const auto r = rng() % 20;
    if (r == 0) b.paymentMethod = PaymentMethod::card;
    if (r == 1) b.paymentMethod = PaymentMethod::online;
    if (r == 2) b.deliveryType = DeliveryType::delivery;
    if (r == 3) b.deliveryType = DeliveryType::pickup;
    const double total = b.figures().total;
    b.taxMethod = QStringLiteral("exclusive");
    b.taxRate = 5.0;
    // A half-paid bill is rounded to a whole amount: a total of 37.80 gives round(18.9) = 19.
    b.paidAmount = r == 4 ? 0.0 : (r == 5 ? std::round(total / 2) : total);
    // For a cash bill with r above 5, the amount received is the total rounded up to a whole and
    // the rest is change: 37.80 gives 38 received and 0.20 change. r above 5 never sets card or
    // online, so this depends only on the method create left.
    if (r > 5 && b.paymentMethod == PaymentMethod::cash) {
      b.amountReceived = std::ceil(total);
      b.changeGiven = roundToHundredths(std::ceil(total) - total);
    }
    batch.emplace_back(b.id.toStdString(), norv::Value(b.toMap()));
    if (batch.size() == 2000) await(queue, boxes.bills->putAll(std::exchange(batch, {})));
  }
  if (!batch.empty()) await(queue, boxes.bills->putAll(std::move(batch)));
  std::printf("  generated %d bills in %.1f s\n", billCount, msSince(t1) / 1000);

  // Each open box is closed and awaited so that the files are complete before this process exits
  // and the measuring process opens them; runPending then drains whatever the closes posted.
  for (const char* name : kBoxNames) {
    if (norv.isBoxOpen(name)) await(queue, norv.box(name)->close());
  }
  queue.runPending();
}

// --- measuring --------------------------------------------------------------

struct Figure {
  // Row label, printed left-aligned in 34 columns.
  const char* what;
  double value;
  const char* unit;
  // Shown only as text; the comparison behind met is made by the caller when it pushes the figure.
  const char* target;
  bool met;
};

// Prints one row per figure, ending in "ok" or "MISSED"; measure's exit code is built from the
// same met flags.
void print(const Figure& f) {
  std::printf("  %-34s %12.3f %-3s   target %-10s %s\n", f.what, f.value, f.unit, f.target, f.met ? "ok" : "MISSED");
}

// Opens the box files under dir in this process and times the open, the index warm-up, barcode
// lookups, the most used products, the newest bills page, the four reports and resident memory,
// then prints them, saves the bills' index and closes the boxes. Returns 0 only when every figure
// met its target, and 1 otherwise; main passes this on as the exit status.
int measure(const fs::path& dir) {
  // Only .norv files directly in dir are counted; their total is the denominator of the memory
  // ratios.
  std::uintmax_t fileBytes = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".norv") fileBytes += e.file_size();
  }
  // Barcodes to look for: existing ones, spread over the catalogue, and a
  // few that are not stored. Picked in an open of the products box of its
  // own, closed before the measured open, so that nothing of the
  // benchmark's own work runs between the warm-up and the first scan.
  std::vector<QString> barcodes;
  {
    // A queue and store of their own, destroyed at the end of this block before the measured open
    // begins.
    norv::EventQueue pickQueue;
    norv::NorvImpl pick(pickQueue.poster());
    pick.init(dir.string());
    const auto box = await(pickQueue, pick.openBox("bProducts"));
    // Fixed seed, so the same data yields the same lookup list on each run.
    std::mt19937_64 rng(7);
    const auto keys = box->keys();
    // 2000 draws with replacement, so a barcode can repeat; a key without a value or a value
    // without a string barcode is skipped. An empty box gives no stored barcodes, only the missing
    // ones.
    for (int i = 0; i < 2000 && !keys.empty(); ++i) {
      const auto v = box->find(keys[rng() % keys.size()]);
      if (!v) continue;
      const auto* bc = v->as<norv::Map>().find("barcode");
      if (bc != nullptr && bc->is<std::string>()) barcodes.push_back(QString::fromStdString(bc->as<std::string>()));
    }
    // Prefix 999 is never among the generator's prefixes, so these 200 are not stored in a
    // generated shop; i = 0 gives 9990000000005 (sum 9 + 27 + 9 = 45, check 5).
    for (int i = 0; i < 200; ++i) barcodes.push_back(QString::fromStdString(ean13(999'000'000'000ULL + i)));
    await(pickQueue, box->close());
  }

  // Baseline taken after the picking store is gone and before anything is opened for measuring;
  // ratioAbove subtracts it.
  const long rssBefore = currentRssKiB();

  norv::EventQueue queue;
  auto norv = std::make_unique<norv::NorvImpl>(queue.poster());
  norv->init(dir.string());
  auto t = Steady::now();
  // The timed open covers openAllBoxes plus building AppData over the boxes it returns.
  AppData data(await(queue, openAllBoxes(*norv)));
  const double openMs = msSince(t);
  const long rssOpen = currentRssKiB();

  const qint64 products = static_cast<qint64>(data.boxes().products->length());
  const qint64 bills = static_cast<qint64>(data.boxes().bills->length());
  std::printf("Data: %lld products, %lld bills, box files %.1f MiB in %s\n", static_cast<long long>(products),
              static_cast<long long>(bills), static_cast<double>(fileBytes) / (1024.0 * 1024.0), dir.string().c_str());

  std::vector<Figure> figures;
  // Each target is checked when its figure is pushed; the text in the fourth field only repeats it
  // for printing.
  figures.push_back({"open the seven boxes", openMs, "ms", "<= 1000 ms", openMs <= 1000});

  // Start-up builds the repositories' indexes after the window is shown, in
  // slices of 8 ms from the event loop; the same here, timing each slice.
  double longestSliceMs = 0, longestSliceCpuMs = 0;
  // Counts slices whose wall time exceeded 16 ms, even though each warmUp call is asked to stay
  // within 8 ms.
  int slicesOver16 = 0;
  int slices = 0;
  t = Steady::now();
  const double warmUpCpu0 = threadCpuMs();
  // ++slices runs after every call, including the one that returns true, so slices equals the
  // number of warmUp calls.
  for (bool done = false; !done; ++slices) {
    const auto s0 = Steady::now();
    const double c0 = threadCpuMs();
    // Returns true once nothing is left to build; a slice can overrun its 8 ms, which is why both
    // its wall time and its CPU time are kept.
    done = data.warmUp(std::chrono::milliseconds(8));
    const double wall = msSince(s0);
    longestSliceMs = std::max(longestSliceMs, wall);
    // Thread CPU time stays below wall time when the thread waits on the disk or is descheduled,
    // which separates a loaded machine from slow code.
    longestSliceCpuMs = std::max(longestSliceCpuMs, threadCpuMs() - c0);
    if (wall > 16) ++slicesOver16;
  }
  const double warmUpMs = msSince(t);
  const double warmUpCpuMs = threadCpuMs() - warmUpCpu0;
  const double readyMs = openMs + warmUpMs;
  figures.push_back({"open + index warm-up", readyMs, "ms", "<= 2000 ms", readyMs <= 2000});
  figures.push_back({"longest warm-up slice", longestSliceMs, "ms", "<= 16 ms", longestSliceMs <= 16});
  figures.push_back({"longest warm-up slice (CPU time)", longestSliceCpuMs, "ms", "<= 16 ms", longestSliceCpuMs <= 16});

  // Page faults of the first call: on a machine that pages out memory it has
  // not seen used for a while (code and mapped files included), the first
  // call after a long pause waits for the disk however fast the lookup is.
  rusage f0{}, f1{};
  // RUSAGE_THREAD is Linux-specific; major faults needed a disk read, minor ones did not.
  getrusage(RUSAGE_THREAD, &f0);
  t = Steady::now();
  (void)data.products().findByBarcode(barcodes.front());
  const double firstBarcodeMs = msSince(t);
  getrusage(RUSAGE_THREAD, &f1);
  const long firstMajor = f1.ru_majflt - f0.ru_majflt, firstMinor = f1.ru_minflt - f0.ru_minflt;
  // Converted to microseconds before being compared with 50.
  figures.push_back(
      {"first findByBarcode after warm-up", firstBarcodeMs * 1000, "us", "<= 50 us", firstBarcodeMs * 1000 <= 50});
  int found = 0;
  t = Steady::now();
  // Hits add 1 and misses add 0; found is shown on the Checks line.
  for (const auto& bc : barcodes) found += data.products().findByBarcode(bc).has_value() ? 1 : 0;
  // Averaged over hits and misses alike: 2,200 calls in 22 ms give 10 µs.
  const double barcodeUs = msSince(t) * 1000 / static_cast<double>(barcodes.size());
  figures.push_back({"findByBarcode (per call)", barcodeUs, "us", "<= 50 us", barcodeUs <= 50});

  t = Steady::now();
  (void)data.products().getMostUsedProducts();
  const double firstMostUsedMs = msSince(t);
  constexpr int kMostUsedRuns = 50;
  t = Steady::now();
  std::size_t mostUsed = 0;
  // Summing the sizes keeps each result in use, and the total is divided by the run count for the
  // Checks line.
  for (int i = 0; i < kMostUsedRuns; ++i) mostUsed += data.products().getMostUsedProducts().size();
  const double mostUsedMs = msSince(t) / kMostUsedRuns;
  figures.push_back({"getMostUsedProducts", mostUsedMs, "ms", "<= 5 ms", mostUsedMs <= 5});

  BillDB& billDb = data.bills();
  t = Steady::now();
  (void)billDb.getPaginatedBills(1, 50);
  const double firstPageMs = msSince(t);
  figures.push_back({"first getPaginatedBills(1, 50)", firstPageMs, "ms", "<= 20 ms", firstPageMs <= 20});
  constexpr int kPageRuns = 20;
  std::size_t paged = 0;
  t = Steady::now();
  for (int i = 0; i < kPageRuns; ++i) paged += billDb.getPaginatedBills(1, 50).size();
  const double pageMs = msSince(t) / kPageRuns;
  figures.push_back({"getPaginatedBills(1, 50)", pageMs, "ms", "<= 20 ms", pageMs <= 20});

  // The reports read the bills' time-ordered summaries from BillDB's index;
  // the first read after a change copies them out once.
  t = Steady::now();
  // Timed once and not compared with a target; the count is shown on the first-calls lines.
  const std::size_t summaryCount = billDb.summaries().size();
  const double firstSummariesMs = msSince(t);

  // The four reports run in a fixed order; their results are not read here, only timed.
  auto runReports = [&data] {
    ReportsDB& r = data.reports();
    r.saveCurrentMonthReport();
    r.saveLastMonthSales();
    r.saveLast7DaysSales();
    r.saveMonthlyWeeklySales();
  };
  t = Steady::now();
  runReports();
  const double firstReportsMs = msSince(t);
  constexpr int kReportRuns = 10;
  t = Steady::now();
  for (int i = 0; i < kReportRuns; ++i) runReports();
  const double reportsMs = msSince(t) / kReportRuns;
  figures.push_back({"four report computations", reportsMs, "ms", "<= 300 ms", reportsMs <= 300});
  // Drains work the reports posted to the queue before memory is read.
  queue.runPending();

  const long rss = currentRssKiB();
  // Resident memory over the box files: 420 MiB resident over 300 MiB of files is 1.4x; with 60
  // MiB before opening, ratioAbove is 1.2x.
  const double ratio = static_cast<double>(rss) * 1024.0 / static_cast<double>(fileBytes);
  const double ratioAbove = static_cast<double>(rss - rssBefore) * 1024.0 / static_cast<double>(fileBytes);
  figures.push_back({"resident memory / box files", ratio, "x", "<= 1.5x", ratio <= 1.5});

  std::printf(
      "Figures (indexes built by the warm-up, %d slices of at most 8 ms, %.0f ms in all (CPU %.0f ms), "
      "%d over 16 ms):\n",
      slices, warmUpMs, warmUpCpuMs, slicesOver16);
  for (const auto& f : figures) print(f);
  std::printf("First calls after the warm-up:\n");
  std::printf("  %-34s %12.3f ms  (%ld major, %ld minor page faults)\n", "findByBarcode", firstBarcodeMs, firstMajor,
              firstMinor);
  std::printf("  %-34s %12.3f ms\n", "getMostUsedProducts", firstMostUsedMs);
  std::printf("  %-34s %12.3f ms\n", "getPaginatedBills(1, 50)", firstPageMs);
  std::printf("  %-34s %12.3f ms  (%zu bills)\n", "BillDB summaries", firstSummariesMs, summaryCount);
  std::printf("  %-34s %12.3f ms\n", "four report computations", firstReportsMs);
  std::printf(
      "Memory: resident %.1f MiB (%.1f MiB before opening the boxes, %.1f MiB once they were open;"
      " %.2fx of the files above the start)\n",
      static_cast<double>(rss) / 1024.0, static_cast<double>(rssBefore) / 1024.0, static_cast<double>(rssOpen) / 1024.0,
      ratioAbove);
  // One line for scripts (bench/years_chart.py reads it).
  std::printf(
      "RESULT bills=%lld file_mib=%.1f open_ms=%.1f rss_mib=%.1f first_scan_us=%.1f scan_us=%.2f "
      "first_page_ms=%.2f page_ms=%.2f first_reports_ms=%.1f reports_ms=%.1f warmup_ms=%.0f longest_slice_ms=%.1f\n",
      static_cast<long long>(bills), static_cast<double>(fileBytes) / (1024.0 * 1024.0), openMs,
      static_cast<double>(rss) / 1024.0, firstBarcodeMs * 1000, barcodeUs, firstPageMs, pageMs, firstReportsMs,
      reportsMs, warmUpMs, longestSliceMs);
  // The sums are divided by their run counts to show one call's result size.
  std::printf("Checks: %d of %zu barcodes found, %zu most used, %zu bills paged\n", found, barcodes.size(),
              mostUsed / kMostUsedRuns, paged / kPageRuns);

  // The program saves the bills' index as it closes, so that the next start
  // reads only the bills made after it.
  t = Steady::now();
  // The mark is taken from the bills box as it stands; without a mark the index is not saved.
  const std::optional<norv::FileMark> mark = await(queue, data.bills().box()->mark());
  const bool savedIndex = mark && data.bills().saveIndex(*mark);
  // startedFromSaved tells whether this run's index came from a saved one, so a second
  // --measure-only on the same folder shows whether the saved index was taken up.
  std::printf("Bills' index %s; %s at the end (%.0f ms)\n",
              data.bills().startedFromSaved() ? "taken up from the one saved" : "built by a walk over the box",
              savedIndex ? "saved" : "not saved", msSince(t));

  // Only boxes still open are closed, each close awaited; runPending then drains what was posted.
  for (const char* name : kBoxNames) {
    if (norv->isBoxOpen(name)) await(queue, norv->box(name)->close());
  }
  queue.runPending();
  bool allMet = true;
  // A single missed figure makes the exit status 1.
  for (const auto& f : figures) allMet = allMet && f.met;
  return allMet ? 0 : 1;
}

}  // namespace

// Runs in one of three modes: --generate-only fills a folder, --measure-only measures one, and by
// default it drives both by starting itself as a child process for each step, then passes on the
// measuring child's exit status.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int productCount = 100'000;
  int billCount = 250'000;
  int customerCount = 0;
  int days = 730;
  int years = 0;
  std::string dirArg;
  bool keep = false;
  bool measureOnly = false;
  bool generateOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // atoi gives 0 for text that is not a number, so a mistyped count yields an empty set rather
    // than an error.
    if (a == "--products" && i + 1 < argc) productCount = std::atoi(argv[++i]);
    else if (a == "--bills" && i + 1 < argc) billCount = std::atoi(argv[++i]);
    else if (a == "--customers" && i + 1 < argc) customerCount = std::atoi(argv[++i]);
    else if (a == "--days" && i + 1 < argc) days = std::atoi(argv[++i]);
    else if (a == "--years" && i + 1 < argc) years = std::atoi(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) dirArg = argv[++i];
    else if (a == "--keep") keep = true;
    else if (a == "--measure-only") measureOnly = true;
    else if (a == "--generate-only") generateOnly = true;
    else {
      // Printed for any unknown argument, and for a known flag given without its value.
      std::fprintf(stderr,
                   "usage: %s [--years N | --products N --bills N --customers N --days N] [--dir DIR] [--keep]\n",
                   argv[0]);
      return 2;
    }
  }
  // --years overrides every count given: 2 years give 730 days and 292,000 bills, with 100,000
  // products and 10,000 customers.
  if (years > 0) {
    // A shop of `years` years at 400 bills a day; kept (and reused) in a
    // folder named after its size unless --dir names another.
    days = years * 365;
    billCount = days * 400;
    productCount = 100'000;
    customerCount = 10'000;
    // With no --dir the data goes into a folder named after the year count and is kept, so the
    // next run with the same count measures it without generating again.
    if (dirArg.empty()) {
      dirArg = (fs::temp_directory_path() / ("tillvane-years-" + std::to_string(years))).string();
      keep = true;
    }
  }
  // Both child modes use dirArg as the driver passed it.
  if (measureOnly) return measure(dirArg);
  if (generateOnly) {
    generate(dirArg, productCount, billCount, customerCount, days);
    return 0;
  }

  fs::path dir;
  bool made = false;
  // A folder named after the process id keeps concurrent runs apart; it is removed at the end
  // unless --keep is given.
  if (dirArg.empty()) {
    dir = fs::temp_directory_path() / ("tillvane-bench-core-" + std::to_string(getpid()));
    made = true;
  } else {
    dir = dirArg;
  }
  fs::create_directories(dir);
  // Generating and measuring each run in a child process of their own, so
  // that the generator's memory does not count in the measured figures.
  const std::string self = "'" + std::string(argv[0]) + "' --dir '" + dir.string() + "'";
  // The presence of the bills box file alone decides whether to generate; an existing folder is
  // measured as it is, whatever counts were asked for.
  const bool hasData = fs::exists(dir / "bbills.norv");
  if (!hasData) {
    std::printf("Generating %d products and %d bills into %s\n", productCount, billCount, dir.string().c_str());
    std::fflush(stdout);
    const std::string gen = self + " --generate-only --products " + std::to_string(productCount) + " --bills " +
                            std::to_string(billCount) + " --customers " + std::to_string(customerCount) + " --days " +
                            std::to_string(days);
    // std::system returns a wait status, so success means a normal exit with status 0.
    const int g = std::system(gen.c_str());
    if (!WIFEXITED(g) || WEXITSTATUS(g) != 0) {
      std::fprintf(stderr, "generating the data failed\n");
      // Only a folder this run created is removed.
      if (made && !keep) fs::remove_all(dir);
      return 1;
    }
  }
  // The measuring child exits 0 when all targets were met and 1 when any was missed.
  const int rc = std::system((self + " --measure-only").c_str());
  if (made && !keep) fs::remove_all(dir);
  // A child ended by a signal is reported as 1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}
