// Measures the till on the core benchmark's shop (100,000 products, 250,000
// bills in real box files) in an offscreen window and prints each figure
// beside its goal:
//   index warm-up slices       the longest slice of the repositories' index
//                              building after start-up (goal: 16 ms)
//   billing section shown      building the till and drawing it (150 ms)
//   scan to repainted table    from the Enter of a scanned code to the bill
//                              table repainted, event loop drained, at the
//                              1st line (the first scan after start-up) and
//                              at the 100th line (16 ms)
//   product search opened      the search dialog's list of every product
//
// Usage:
//   cmake --build build --target bench_till bench_core
//   QT_QPA_PLATFORM=offscreen ./build/bench/ui/bench_till [--dir DIR] [--keep]
//       [--products N] [--bills N] [--screenshots FOLDER]
// --screenshots also saves pictures of the till with a basket of a dozen
// lines and a customer, the checkout dialog, the searches and the quantity
// dialog into FOLDER, to look at.
// Without --dir the shop is generated (by bench_core --generate-only) into a
// new folder under the system temp folder and removed afterwards (unless
// --keep); a --dir that already holds box files is measured as it is.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "components/common/dialogs.h"
#include "cpu_time.h"
#include "generated_shop.h"
#include "db/app_data.h"
#include "db/dbs.h"
#include "screens/app_context.h"
#include "screens/billing/bill_items.h"
#include "screens/billing/billing.h"
#include "screens/billing/dataselect/select_product.h"
#include "screens/main/startup.h"
#include "services/pictures.h"
#include "services/printer_manager.h"
#include "store/norv.h"

namespace fs = std::filesystem;

namespace {

using Steady = std::chrono::steady_clock;
double msSince(Steady::time_point t0) { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); }

using bench::threadCpuMs;

template <class T>
T await(const norv::Completion<T>& c) {
  while (!c.isDone()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return c.wait();
}

void drain() {
  // Posted events (the table's update request among them), then the paint.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void figure(const char* what, double ms, double goal, double cpuMs = -1) {
  std::printf("  %-34s %9.2f ms", what, ms);
  if (cpuMs >= 0) std::printf(" (UI thread CPU %7.2f ms)", cpuMs);
  std::printf("   goal %.0f ms%s\n", goal, ms <= goal ? "" : "  OVER");
}

// Opens the dialogs it is given without waiting for the user: shown, drawn,
// then closed at once; with a picture name set, the drawn dialog is saved.
class ShowAndClose : public Dialogs {
 public:
  QString shot;    // file to save the next dialog's picture to
  QString search;  // text typed into a search dialog before the picture
  int exec(QDialog& dialog) override {
    dialog.show();
    drain();
    if (!shot.isEmpty()) {
      if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("searchEdit")); edit && !search.isEmpty()) {
        edit->setText(search);
        drain();
      }
      dialog.grab().save(shot);
      shot.clear();
    }
    dialog.hide();
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  std::string dirArg;
  bool keep = false;
  int products = 100000, bills = 250000;
  QString shots;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) dirArg = argv[++i];
    else if (a == "--keep") keep = true;
    else if (a == "--products" && i + 1 < argc) products = std::stoi(argv[++i]);
    else if (a == "--bills" && i + 1 < argc) bills = std::stoi(argv[++i]);
    else if (a == "--screenshots" && i + 1 < argc) shots = QString::fromLocal8Bit(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--dir DIR] [--keep] [--products N] [--bills N] [--screenshots FOLDER]\n",
                   argv[0]);
      return 2;
    }
  }
  fs::path dir = dirArg.empty() ? fs::temp_directory_path() / ("tillvane-bench-till-" + std::to_string(getpid()))
                                : fs::path(dirArg);
  const bool made = dirArg.empty();
  fs::create_directories(dir);
  if (!bench::ensureShop(BENCH_CORE, dir, products, bills)) return 1;

  QApplication app(argc, argv);
  int rc = 0;
  {
    norv::NorvImpl norv(startup::qtPoster());
    norv.init(dir.string());
    const auto t0 = Steady::now();
    AppData data(await(openAllBoxes(norv)));
    const double openMs = msSince(t0);
    PrinterManager printers;
    PictureLoader pictures{QString()};
    ShowAndClose dialogs;
    AppClock clock;
    AppContext context(data, printers, pictures, dialogs, clock);

    std::printf("Till benchmark: %zu products, %lld bills\n", data.boxes().products->length(),
                static_cast<long long>(data.bills().totalCount()));
    std::printf("  %-34s %9.2f ms\n", "open the seven boxes", openMs);

    QWidget window;
    window.resize(1200, 700);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    drain();

    // Barcodes of 100 different products spread over the catalogue, read
    // before anything is measured (and without building an index), so that
    // the bench's own preparation does not weigh on the first scan.
    std::vector<QString> codes;
    {
      std::vector<QString> all;
      data.boxes().products->forEach([&](const norv::Key&, const norv::Value& v) {
        try {
          const std::string b = Product::indexFields(v).barcode;
          if (!b.empty()) all.push_back(QString::fromStdString(b));
        } catch (const std::exception&) {
        }
      });
      std::mt19937 rng(9);
      std::shuffle(all.begin(), all.end(), rng);
      all.resize(std::min<std::size_t>(all.size(), 100));
      codes = all;
    }

    // Start-up builds the indexes in 8 ms slices from the event loop.
    double longest = 0, total = 0, longestCpu = 0;
    int slices = 0;
    for (bool done = false; !done;) {
      const auto s = Steady::now();
      const double sc = threadCpuMs();
      done = data.warmUp(std::chrono::milliseconds(8));
      const double ms = msSince(s);
      longestCpu = std::max(longestCpu, threadCpuMs() - sc);
      longest = std::max(longest, ms);
      total += ms;
      ++slices;
      QCoreApplication::processEvents();
    }
    std::printf("  %-34s %9.2f ms in %d slices\n", "index warm-up, all slices", total, slices);
    figure("index warm-up, longest slice", longest, 16, longestCpu);

    const auto s0 = Steady::now();
    const double c0 = threadCpuMs();
    auto* billing = new Billing(context, &window);
    layout->addWidget(billing);
    billing->show();
    drain();
    figure("billing section shown", msSince(s0), 150, threadCpuMs() - c0);

    std::vector<double> scans;
    std::vector<double> cpu;
    for (const QString& code : codes) {
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
      for (const QChar c : code) QTest::keyClick(target, c.toLatin1());
      const auto k = Steady::now();
      const double kc = threadCpuMs();
      QTest::keyClick(target, Qt::Key_Return);
      // Scroll to the new line, as the cashier sees it, and repaint.
      billing->billItems()->view()->scrollToBottom();
      drain();
      billing->billItems()->view()->viewport()->repaint();
      scans.push_back(msSince(k));
      cpu.push_back(threadCpuMs() - kc);
    }
    if (billing->lines().size() != codes.size()) {
      std::fprintf(stderr, "expected %zu lines, the till holds %zu\n", codes.size(), billing->lines().size());
      rc = 1;
    }
    std::vector<double> sorted = scans;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> sortedCpu = cpu;
    std::sort(sortedCpu.begin(), sortedCpu.end());
    figure("scan to repainted table, line 1", scans.front(), 16, cpu.front());
    figure("scan to repainted table, line 100", scans.back(), 16, cpu.back());
    figure("scan to repainted table, median", sorted[sorted.size() / 2], 16, sortedCpu[sortedCpu.size() / 2]);
    figure("scan to repainted table, slowest", sorted.back(), 16, sortedCpu.back());

    {
      const auto l0 = Steady::now();
      const double lc = threadCpuMs();
      const auto listed = context.data().products().getProductList();
      std::printf("  %-34s %9.2f ms (UI thread CPU %7.2f ms)  %zu products\n", "  of which the product list",
                  msSince(l0), threadCpuMs() - lc, listed.size());
    }
    const auto p0 = Steady::now();
    const double pc = threadCpuMs();
    searchProduct(context, billing, [](const Product&, const std::function<void()>&) {});
    std::printf("  %-34s %9.2f ms (UI thread CPU %7.2f ms)\n", "product search opened and drawn", msSince(p0),
                threadCpuMs() - pc);
    delete billing;

    if (!shots.isEmpty()) {
      // A fresh till with a dozen lines, one of them weighed, and a customer.
      CustomerModel c(QStringLiteral("Aisha Rahman"), QStringLiteral("+971 50 123 4567"),
                      QStringLiteral("aisha.rahman@example.ae"), QStringLiteral("Villa 12, Al Barsha 2, Dubai"),
                      QString(), CustomerType::individual, CustomerStatus::active);
      await(data.customers().saveCustomer(c));
      await(data.customers().setCurrentCustomer(c.id));
      billing = new Billing(context, &window);
      layout->addWidget(billing);
      billing->show();
      drain();
      for (std::size_t i = 0; i < 12; ++i) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        for (int times = i % 4 == 1 ? 2 : 1; times > 0; --times) {
          for (const QChar ch : codes[i]) QTest::keyClick(target, ch.toLatin1());
          QTest::keyClick(target, Qt::Key_Return);
        }
      }
      billing->setLineQuantity(billing->lines()[2].productId, 1.235);
      billing->setLineQuantity(billing->lines()[5].productId, 3);
      drain();
      window.grab().save(shots + QStringLiteral("/till.png"));
      dialogs.shot = shots + QStringLiteral("/checkout.png");
      billing->openCheckout();
      dialogs.shot = shots + QStringLiteral("/product_search.png");
      dialogs.search = QStringLiteral("rice");
      billing->openProductSearch();
      dialogs.shot = shots + QStringLiteral("/customer_search.png");
      dialogs.search = QString();
      billing->openCustomerSearch();
      dialogs.shot = shots + QStringLiteral("/quantity.png");
      billing->openQuantityDialog(billing->lines()[2]);
      billing->clearBill();
      drain();
      window.grab().save(shots + QStringLiteral("/till_empty.png"));
      std::printf("  pictures saved in %s\n", qPrintable(shots));
      delete billing;
    }
  }
  if (made && !keep) fs::remove_all(dir);
  return rc;
}
