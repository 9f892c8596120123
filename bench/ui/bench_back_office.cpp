// Back-office screens on a generated catalogue, on the offscreen platform:
//   products shown      building the products section over 100,000 products
//                       until its first frame is painted (target 150 ms)
//   products scrolled   the grid scrolled from top to bottom a page at a
//                       time, each frame painted (target: no frame over 16 ms)
//   customers shown     the customers section over 10,000 customers until its
//                       first frame is painted (target 100 ms)
// The store is written into real box files in a temporary folder first; the
// figures are for the screens, not for opening the boxes.
//
//   cmake --build build --target bench_back_office
//   QT_QPA_PLATFORM=offscreen ./build/bench/ui/bench_back_office [--products N] [--customers N] [--runs N]
// With --shots DIR it also writes pictures of the screens at 1200 x 700
// (products, the product form, customers, the settings pages) into DIR, to
// look at them as a shop owner would.
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "db/app_data.h"
#include "components/common/dialogs.h"
#include "screens/customers/edit_customer.h"
#include "screens/main/index_page.h"
#include "screens/products/edit_product.h"
#include "screens/settings/settings.h"
#include <QDir>
#include <QDialog>
#include <QPixmap>
#include "screens/customers/index.h"
#include "screens/products/products.h"
#include "support/gui_context.h"
#include "utils/clock.h"

namespace {

void fill(testsupport::GuiContext& ctx, int products, int customers) {
  std::mt19937 rng(7);
  const char* words[] = {"Fresh", "Milk", "Rice",   "Basmati", "Olive", "Oil",    "Dates",  "Tea",   "Coffee", "Sugar",
                         "Bread", "Eggs", "Cheese", "Yoghurt", "Apple", "Orange", "Tomato", "Onion", "Juice",  "Water"};
  qint64 ms = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
  std::vector<std::pair<norv::Key, norv::Value>> batch;
  for (int i = 0; i < products; ++i) {
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(ms += 7));
    const QString name = QStringLiteral("%1 %2 %3")
                             .arg(QString::fromLatin1(words[rng() % 20]), QString::fromLatin1(words[rng() % 20]))
                             .arg(int(rng() % 1000));
    Product p(name, QString::number(6290000000000LL + i), double(rng() % 10000) / 100.0, 1.0, QString(),
              qint64(rng() % 60), QString(), std::nullopt);
    batch.emplace_back(p.id.toStdString(), norv::Value(p.toMap()));
    if (batch.size() == 2000) ctx.await(ctx.data().boxes().products->putAll(std::exchange(batch, {})));
  }
  if (!batch.empty()) ctx.await(ctx.data().boxes().products->putAll(std::exchange(batch, {})));
  for (int i = 0; i < customers; ++i) {
    CustomerModel c(QStringLiteral("Customer %1").arg(i), QStringLiteral("+971 50 %1").arg(1000000 + i),
                    QStringLiteral("c%1@shop.ae").arg(i), QStringLiteral("Street %1").arg(i % 300), QString(),
                    CustomerType::individual, CustomerStatus::active, std::nullopt, (ms += 60000) * 1000, 0);
    batch.emplace_back(c.id.toStdString(), norv::Value(c.toMap()));
    if (batch.size() == 2000) ctx.await(ctx.data().boxes().customers->putAll(std::exchange(batch, {})));
  }
  if (!batch.empty()) ctx.await(ctx.data().boxes().customers->putAll(std::exchange(batch, {})));
  Clock::setFixed(QDateTime::fromMSecsSinceEpoch(ms + 1000));
}

// Builds the screen in a 1200 x 700 window and paints its first frame.
template <class Screen>
double shownMs(testsupport::GuiContext& ctx, std::unique_ptr<QWidget>& window, Screen** out) {
  QElapsedTimer t;
  t.start();
  window = std::make_unique<QWidget>();
  window->resize(1200, 700);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  auto* screen = new Screen(ctx.context(), window.get());
  layout->addWidget(screen);
  window->show();
  window->grab();  // lays out and paints the whole window once
  const double ms = t.nsecsElapsed() / 1e6;
  if (out) *out = screen;
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Pictures of the screens as the program shows them in its 1200 x 700 window.
void shots(testsupport::GuiContext& ctx, const QString& dir) {
  QDir().mkpath(dir);
  for (const char* c : {"Dairy", "Bakery", "Fruit & Vegetables", "Beverages", "Snacks", "Frozen Food", "Household",
                        "Rice & Grains", "Spices"})
    ctx.await(ctx.data().categories().saveCategory(Category(QString::fromLatin1(c))));
  IndexPage page(ctx.context());
  page.resize(1200, 700);
  page.show();
  auto save = [&](const QString& name) {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    page.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  };
  page.select(2);
  save(QStringLiteral("products"));
  page.select(3);
  save(QStringLiteral("customers"));
  page.select(5);
  auto* settings = qobject_cast<SettingsPage*>(page.currentScreen());
  for (const char* e : {"Categories", "Invoice", "Tax", "Print", "Price & Discount"}) {
    settings->findChild<QAbstractButton*>(QStringLiteral("settingsEntry:") + QString::fromLatin1(e))->click();
    save(
        QString::fromLatin1(e).replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('&'), QLatin1Char('n')));
  }
  // The dialogs, over the main page.
  ctx.dialogs().dialogAnswers.push_back([&](QDialog& d) {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    d.grab().save(dir + QStringLiteral("/product_form.png"));
    return int(QDialog::Rejected);
  });
  editProduct(ctx.context(), &page, ctx.data().categories().getAllCategories(), {},
              ctx.data().products().getAllProducts().front());
  ctx.dialogs().dialogAnswers.push_back([&](QDialog& d) {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    d.grab().save(dir + QStringLiteral("/customer_form.png"));
    return int(QDialog::Rejected);
  });
  showEditCustomerDialog(ctx.context(), &page, ctx.data().customers().getAllCustomers().front(), {});
  std::printf("pictures written to %s\n", qPrintable(dir));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  int products = 100000, customers = 10000, runs = 5;
  QString shotsDir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--products")) products = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--customers")) customers = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--shots")) shotsDir = QString::fromLocal8Bit(argv[i + 1]);
  }
  testsupport::GuiContext ctx;
  QElapsedTimer gen;
  gen.start();
  fill(ctx, products, customers);
  std::printf("generated %d products and %d customers in %.1f s\n", products, customers, gen.elapsed() / 1000.0);

  {
    // Start-up builds the repositories' indexes before the cashier can
    // reach a section; so does the benchmark.
    QElapsedTimer t;
    t.start();
    while (!ctx.data().warmUp(std::chrono::milliseconds(8))) {
    }
    std::printf("indexes built (start-up, not part of the section): %.1f ms\n", t.nsecsElapsed() / 1e6);
    t.start();
    const auto all = ctx.data().products().getAllProducts();
    std::printf("for comparison, decoding every product (getAllProducts, %zu): %.1f ms\n", all.size(),
                t.nsecsElapsed() / 1e6);
  }
  std::unique_ptr<QWidget> window;
  std::vector<double> shown;
  Products* screen = nullptr;
  for (int r = 0; r < runs; ++r) {
    window.reset();
    shown.push_back(shownMs(ctx, window, &screen));
  }
  std::printf("products shown (%d products):   first %.1f ms, median of %d %.1f ms   (target <= 150 ms)\n", products,
              shown.front(), runs, median(shown));

  // Scroll end to end a page at a time, painting each frame.
  QListView* view = screen->view();
  QScrollBar* bar = view->verticalScrollBar();
  std::vector<double> frames;
  QElapsedTimer t;
  for (int v = 0;; v += bar->pageStep()) {
    t.start();
    bar->setValue(std::min(v, bar->maximum()));
    view->viewport()->grab();  // paints every card in view
    frames.push_back(t.nsecsElapsed() / 1e6);
    if (v >= bar->maximum()) break;
  }
  const double worst = *std::max_element(frames.begin(), frames.end());
  const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / double(frames.size());
  std::printf(
      "products scrolled end to end:   %zu frames, mean %.2f ms, worst %.2f ms, over 16 ms: %ld   "
      "(target: none over 16 ms)\n",
      frames.size(), mean, worst, long(std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16.0; })));

  std::vector<double> cshown;
  for (int r = 0; r < runs; ++r) {
    window.reset();
    CustomersIndex* c = nullptr;
    cshown.push_back(shownMs(ctx, window, &c));
  }
  std::printf("customers shown (%d customers): first %.1f ms, median of %d %.1f ms   (target <= 100 ms)\n", customers,
              cshown.front(), runs, median(cshown));
  window.reset();
  if (!shotsDir.isEmpty()) shots(ctx, shotsDir);
  return 0;
}
