// Measures the sales history and the reports on a generated shop, in an
// offscreen window of 1200 x 700, and prints every figure beside its target:
//   Sales section shown        choosing "Sales" on the main page until painted
//   page n shown               "Next" and "Last" until painted
//   Reports section shown      choosing "Reports": the four computations,
//                              the cards and both charts painted
//   export of a year           the CSV of the last 365 days, in the 12 ms
//                              slices the screen uses
// The bills' index is built first, as start-up does before the cashier can
// reach these screens; its build time is shown on its own.
//
//   cmake --build build --target bench_sales
//   QT_QPA_PLATFORM=offscreen ./build/bench/ui/bench_sales [--bills N] [--dir DIR] [--keep]
//                                                           [--screenshots DIR]
// Without --dir the shop is generated (250,000 bills over two years up to
// now, 1 to 8 lines each, as the core benchmark generates them) into a new
// folder under the system temp folder and removed afterwards unless --keep.
// A --dir that already holds box files (for instance one written by
// `bench_core --dir DIR --keep`) is measured as it is. --screenshots writes
// sales.png, details.png and reports.png of the window into DIR.
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <ctime>
#include <unistd.h>

#include "components/common/dialogs.h"
#include "components/common/screen_host.h"
#include "db/app_data.h"
#include "db/dbs.h"
#include "db/sales_export.h"
#include "models/bill.h"
#include "models/bill_items.h"
#include "screens/app_context.h"
#include "screens/main/index_page.h"
#include "screens/reports/reports.h"
#include "screens/sales/bill_details.h"
#include "screens/sales/index.h"
#include "services/pictures.h"
#include "services/printer_manager.h"
#include "store/norv.h"
#include "utils/bill_calculation.h"
#include "utils/clock.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// CPU time of the process in milliseconds: on a shared machine the wall
// figures include time the process waited for a core.
double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double msSince(Steady::time_point t0) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

template <class T>
T await(norv::EventQueue& q, const norv::Completion<T>& c) {
  q.runUntil([&] { return c.isDone(); });
  if constexpr (std::is_void_v<T>) {
    c.wait();
  } else {
    return c.wait();
  }
}

const char* const kItems[] = {"Fresh Milk", "Laban",      "Greek Yoghurt", "Butter",      "Cheddar Cheese",
                              "Labneh",     "Eggs",       "Orange Juice",  "Mineral Water", "Corn Flakes",
                              "Basmati Rice", "Spaghetti", "Tomato Ketchup", "Black Tea",  "Instant Coffee",
                              "Sunflower Oil", "Sugar",   "Flour",         "Chickpeas",   "Tuna Chunks",
                              "Frozen Chicken", "Potato Chips", "Dates",   "Honey",       "Hummus",
                              "Arabic Bread", "Dishwashing Liquid", "Toothpaste", "Shampoo", "Tomatoes"};
const char* const kBrands[] = {"Al Ain", "Almarai", "Al Rawabi", "Nestle", "Heinz", "Knorr", "Baladna", "Masafi",
                               "Barilla", "Tilda", "Lipton", "Emirates Farm", "Puck", "Americana", "Fairy"};
const char* const kCustomers[] = {"Fatima Al Mansoori", "Ahmed Khan", "Priya Nair", "Omar Haddad",
                                  "محمد العلي", "Sara Thomas", "Yousef Saleh", "Anil Kumar"};

// Bills as the core benchmark makes them: two years up to now, opening hours,
// 1 to 8 lines of a catalogue of `productCount` products, 5 % tax.
void generate(const fs::path& dir, int billCount, int productCount) {
  const auto t0 = Steady::now();
  norv::EventQueue queue;
  norv::NorvImpl norv(queue.poster());
  norv.init(dir.string());
  const Boxes boxes = await(queue, openAllBoxes(norv));
  std::mt19937_64 rng(20250312);
  std::uniform_real_distribution<double> u01(0.0, 1.0);

  struct P {
    QString id, name, barcode, unit;
    double price;
  };
  std::vector<P> products;
  products.reserve(static_cast<std::size_t>(productCount));
  for (int i = 0; i < productCount; ++i) {
    const double price = std::round((0.5 + 120.0 * std::pow(u01(rng), 3)) * 4) / 4 + 0.0;
    const bool loose = i % 9 == 0;
    products.push_back({QStringLiteral("p%1").arg(i),
                        QStringLiteral("%1 %2").arg(QString::fromUtf8(kBrands[rng() % std::size(kBrands)]),
                                                    QString::fromUtf8(kItems[rng() % std::size(kItems)])),
                        QStringLiteral("629%1").arg(1000000000 + i), loose ? QStringLiteral("kg") : QStringLiteral("pc"),
                        price});
  }

  const qint64 now = Clock::nowMicros();
  const qint64 span = 730LL * 86'400'000'000LL;
  std::vector<std::pair<norv::Key, norv::Value>> batch;
  int invoice = 1000;
  for (int i = 0; i < billCount; ++i) {
    const int lines = 1 + static_cast<int>(rng() % 8);
    std::vector<BillItemModel> items;
    for (int l = 0; l < lines; ++l) {
      const std::size_t pick = u01(rng) < 0.25 ? rng() % std::min<std::size_t>(2000, products.size())
                                               : rng() % products.size();
      const P& gp = products[pick];
      const auto unit = unitPricing(gp.price, QStringLiteral("exclusive"), 5.0);
      const double qty = gp.unit == QLatin1String("kg") ? std::round((0.2 + u01(rng) * 2.0) * 1000) / 1000
                                                        : static_cast<double>(1 + rng() % 3);
      items.push_back(BillItemModel::fromProduct(gp.barcode, gp.name, gp.id, gp.unit, unit.price, qty, unit.tax));
    }
    std::optional<QString> customer;
    if (rng() % 5 == 0) customer = QString::fromUtf8(kCustomers[rng() % std::size(kCustomers)]);
    BillModel b = BillModel::create(QStringLiteral("INV-%1").arg(invoice++), customer ? std::optional<QString>(QStringLiteral("c")) : std::nullopt,
                                    customer, std::move(items));
    const qint64 day = now - static_cast<qint64>(u01(rng) * static_cast<double>(span));
    const QDate date = timeconv::localFromMicros(day).date();
    const qint64 midnight = QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch() * 1000;
    b.createdAtMicros = std::min(now - 1, midnight + 8 * 3'600'000'000LL +
                                             static_cast<qint64>(u01(rng) * 15 * 3'600'000'000.0));
    // A few bills paid otherwise than in cash, delivered or part-paid.
    const auto r = rng() % 20;
    if (r == 0) b.paymentMethod = PaymentMethod::card;
    if (r == 1) b.paymentMethod = PaymentMethod::online;
    if (r == 2) b.deliveryType = DeliveryType::delivery;
    if (r == 3) b.deliveryType = DeliveryType::pickup;
    b.paidAmount = r == 4 ? 0.0 : (r == 5 ? std::round(b.total() / 2) : std::ceil(b.total()));
    batch.emplace_back(b.id.toStdString(), norv::Value(b.toMap()));
    if (batch.size() == 2000) await(queue, boxes.bills->putAll(std::exchange(batch, {})));
  }
  if (!batch.empty()) await(queue, boxes.bills->putAll(std::move(batch)));
  for (const char* name : kBoxNames) {
    if (norv.isBoxOpen(name)) await(queue, norv.box(name)->close());
  }
  queue.runPending();
  std::printf("  generated %d bills in %.1f s\n", billCount, msSince(t0) / 1000);
}

struct Figure {
  const char* what;
  double value;
  const char* target;
  bool met;
};

// Runs the event loop until `done`, at most `ms`.
template <class Fn>
void spin(Fn done, int ms = 60000) {
  const auto t0 = Steady::now();
  while (!done() && msSince(t0) < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Lets pending layout and paint events through, then paints the window at
// once, so that a figure includes the first full paint.
void settle(QWidget* window) {
  QCoreApplication::processEvents();
  window->repaint();
}

}  // namespace

int main(int argc, char** argv) {
  int billCount = 250'000;
  int productCount = 100'000;
  std::string dirArg, shotsArg;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--bills" && i + 1 < argc) billCount = std::atoi(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) dirArg = argv[++i];
    else if (a == "--screenshots" && i + 1 < argc) shotsArg = argv[++i];
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: bench_sales [--bills N] [--dir DIR] [--keep] [--screenshots DIR]\n");
      return 2;
    }
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const bool made = dirArg.empty();
  const fs::path dir = made ? fs::temp_directory_path() / ("tillvane-bench-sales-" + std::to_string(getpid()))
                            : fs::path(dirArg);
  fs::create_directories(dir);
  if (!fs::exists(dir / "bbills.norv")) {
    std::printf("Generating %d bills into %s\n", billCount, dir.string().c_str());
    generate(dir, billCount, productCount);
  }

  // The program's context over the shop, completions on Qt's event loop.
  norv::NorvImpl norv(
      [](std::function<void()> task) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
      },
      nullptr);
  norv.init(dir.string());
  auto opened = openAllBoxes(norv);
  spin([&] { return opened.isDone(); }, 3'600'000);
  AppData data(opened.wait());
  PrinterManager printers;
  PictureLoader pictures{QString()};
  Dialogs dialogs;
  AppClock clock;
  AppContext context(data, printers, pictures, dialogs, clock);
  const qint64 bills = data.bills().totalCount();

  auto t = Steady::now();
  while (!data.warmUp(std::chrono::milliseconds(8))) {
  }
  const double warmMs = msSince(t);

  QWidget window;
  window.resize(1200, 700);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new IndexPage(context, &window);
  layout->addWidget(page);
  window.show();
  settle(&window);
  auto* host = page->findChild<ScreenHost*>();

  std::vector<Figure> figures;
  // Sales: three visits, the slowest counts.
  double salesMs = 0;
  for (int i = 0; i < 3; ++i) {
    host->select(host->indexOf(QStringLiteral("Products")));
    settle(&window);
    t = Steady::now();
    host->select(host->indexOf(QStringLiteral("Sales")));
    settle(&window);
    salesMs = std::max(salesMs, msSince(t));
  }
  figures.push_back({"Sales section shown (ms)", salesMs, "<= 100", salesMs <= 100});

  auto* sales = qobject_cast<SalesIndex*>(host->currentScreen());
  auto click = [&](const char* name) {
    auto* b = sales->findChild<QPushButton*>(QString::fromLatin1(name));
    const auto t0 = Steady::now();
    b->click();
    settle(&window);
    return msSince(t0);
  };
  double nextMs = 0;
  for (int i = 0; i < 10; ++i) nextMs = std::max(nextMs, click("nextPage"));
  const double lastMs = click("lastPage");
  const int lastPage = sales->source()->page();
  const int lastRows = sales->source()->rowCount();
  double pageMs = std::max(nextMs, lastMs);
  for (int i = 0; i < 10; ++i) pageMs = std::max(pageMs, click("previousPage"));
  figures.push_back({"any page shown (ms, slowest)", pageMs, "<= 50", pageMs <= 50});
  figures.push_back({"last page shown (ms)", lastMs, "<= 50", lastMs <= 50});
  click("firstPage");

  if (!shotsArg.empty()) {
    QDir().mkpath(QString::fromStdString(shotsArg));
    window.grab().save(QString::fromStdString(shotsArg) + QStringLiteral("/sales.png"));
    const BillModel* withLines = nullptr;
    for (int r = 0; r < sales->source()->rowCount() && !withLines; ++r) {
      const BillModel* b = sales->source()->bill(r);
      if (b->customerName && b->items.size() >= 4) withLines = b;
    }
    if (!withLines) withLines = sales->source()->bill(0);
    BillDetailsDialog details(context, *withLines, &window);
    details.show();
    settle(&details);
    details.grab().save(QString::fromStdString(shotsArg) + QStringLiteral("/details.png"));
  }

  double reportsMs = 0;
  for (int i = 0; i < 3; ++i) {
    host->select(host->indexOf(QStringLiteral("Products")));
    settle(&window);
    t = Steady::now();
    host->select(host->indexOf(QStringLiteral("Reports")));
    settle(&window);
    reportsMs = std::max(reportsMs, msSince(t));
  }
  figures.push_back({"Reports section shown (ms)", reportsMs, "<= 300", reportsMs <= 300});
  if (!shotsArg.empty()) {
    // Past the charts' 150 ms animation.
    const auto t0 = Steady::now();
    spin([&] { return msSince(t0) > 400; });
    window.grab().save(QString::fromStdString(shotsArg) + QStringLiteral("/reports.png"));
  }

  // A year of bills to CSV, in the screen's slices with the event loop
  // running between them.
  const QDate today = QDate::currentDate();
  const QString out = QString::fromStdString((dir / "year.csv").string());
  t = Steady::now();
  const double cpu0 = cpuMs();
  SalesCsvExport exporter(data.bills(), today.addDays(-364), today, out);
  bool ok = exporter.start();
  while (ok && !exporter.step(std::chrono::milliseconds(12))) QCoreApplication::processEvents();
  ok = ok && exporter.finish();
  const double exportMs = msSince(t);
  const double exportCpuMs = cpuMs() - cpu0;
  figures.push_back({"export of a year (ms)", exportMs, "<= 3000", ok && exportMs <= 3000});

  std::printf("Data: %lld bills in %s\n", static_cast<long long>(bills), dir.string().c_str());
  std::printf("  bill index built (start-up, in 8 ms slices): %.1f ms\n", warmMs);
  std::printf("  last page: %d with %d bills\n", lastPage, lastRows);
  std::printf("  year export: %lld bills, %.1f MiB, %.1f ms of CPU%s\n", static_cast<long long>(exporter.total()),
              static_cast<double>(QFileInfo(out).size()) / (1024.0 * 1024.0), exportCpuMs, ok ? "" : " (FAILED)");
  for (const Figure& f : figures)
    std::printf("  %-32s %10.1f   target %-8s %s\n", f.what, f.value, f.target, f.met ? "met" : "MISSED");

  if (made && !keep) fs::remove_all(dir);
  return 0;
}
