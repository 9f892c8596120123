// The catalogue kept by the owner, on the offscreen platform:
//   search keystroke   typing into the Products search over 100,000 products,
//                      each keystroke until its results are painted
//                      (target 50 ms)
//   filter             the category, archived and low-stock filters
//   import             a CSV file of 10,000 rows read, planned and stored in
//                      one write (target 5 s)
// The store is written into real box files in a temporary folder first.
//
//   cmake --build build --target bench_catalogue
//   QT_QPA_PLATFORM=offscreen ./build/bench/ui/bench_catalogue [--products N] [--rows N]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "components/widgets/outlined_text_field.h"
#include "db/app_data.h"
#include "db/catalogue_csv.h"
#include "screens/products/products.h"
#include "support/gui_context.h"
#include "utils/clock.h"

namespace {

// The fill code picks from this list with rng() % 20, so it must keep exactly twenty words.
const char* kWords[] = {"Fresh", "Milk", "Rice",   "Basmati", "Olive", "Oil",    "Dates",  "Tea",   "Coffee", "Sugar",
                        "Bread", "Eggs", "Cheese", "Yoghurt", "Apple", "Orange", "Tomato", "Onion", "Juice",  "Water"};

// Saves eight categories first and keeps them in the vector so that each product can take one of
// their ids. Products then go straight into the products box rather than through a repository.
void fill(testsupport::GuiContext& ctx, int products, std::vector<Category>& categories) {
  // The fixed seed gives the same catalogue on every run, so figures from different runs compare.
  std::mt19937 rng(7);
  for (const char* c : {"Dairy", "Bakery", "Fruit", "Beverages", "Snacks", "Frozen", "Household", "Grains"}) {
    categories.emplace_back(QString::fromLatin1(c));
    ctx.await(ctx.data().categories().saveCategory(categories.back()));
  }
  qint64 ms = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
  std::vector<std::pair<norv::Key, norv::Value>> batch;
  for (int i = 0; i < products; ++i) {
    // Moves the fixed clock on by 7 ms before each product is built, so successive products are
    // built at different clock readings.
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(ms += 7));
    const QString name = QStringLiteral("%1 %2 %3")
                             .arg(QString::fromLatin1(kWords[rng() % 20]), QString::fromLatin1(kWords[rng() % 20]))
                             .arg(int(rng() % 1000));
    // Barcodes count up from 6290000000000, so product 42 gets 6290000000042. The import below
    // reuses this range on purpose. Prices run from 0.00 to 99.99.
    Product p(name, QString::number(6290000000000LL + i), double(rng() % 10000) / 100.0, 1.0,
              categories[rng() % categories.size()].id, qint64(rng() % 60), QString(), std::nullopt);
    // About one product in fifty is inactive, which gives the archived filter something to show.
    p.isActive = rng() % 50 != 0;
    batch.emplace_back(p.id.toStdString(), norv::Value(p.toMap()));
    // Writes every 2000 pairs, and std::exchange leaves the batch empty for the next product. With
    // 4,500 products this makes two full writes here, and the remaining 500 are written after the
    // loop.
    if (batch.size() == 2000) ctx.await(ctx.data().boxes().products->putAll(std::exchange(batch, {})));
  }
  if (!batch.empty()) ctx.await(ctx.data().boxes().products->putAll(std::exchange(batch, {})));
  // Leaves the clock one second past the last product, so later writes come after every generated
  // one.
  Clock::setFixed(QDateTime::fromMSecsSinceEpoch(ms + 1000));
}

// Gives fractional milliseconds, from the timer's nanoseconds.
double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  // A platform already set in the environment is kept; otherwise the offscreen one is used.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  int products = 100000, rows = 10000;
  // Arguments are read in pairs. A lone trailing argument and unknown flags are skipped, and a
  // value that is not a number gives 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--products")) products = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rows")) rows = std::atoi(argv[i + 1]);
  }
  testsupport::GuiContext ctx;
  std::vector<Category> categories;
  QElapsedTimer gen;
  gen.start();
  fill(ctx, products, categories);
  std::printf("generated %d products in %.1f s\n", products, gen.elapsed() / 1000.0);
  // warmUp builds the indexes in 8 ms slices and returns true once done. The loop finishes them
  // before any screen is timed.
  while (!ctx.data().warmUp(std::chrono::milliseconds(8))) {
  }

  // Search: the screen shown, its rows read in idle slices, then typing.
  auto window = std::make_unique<QWidget>();
  window->resize(1200, 700);
  auto* layout = new QVBoxLayout(window.get());
  QElapsedTimer t;
  t.start();
  auto* screen = new Products(ctx.context(), window.get());
  layout->addWidget(screen);
  window->show();
  // The grab forces layout and the first paint, so the figure includes them.
  window->grab();
  std::printf("products shown (%d products): %.1f ms\n", products, ms(t));
  t.start();
  while (!screen->searchReady()) QCoreApplication::processEvents();
  std::printf("search rows read in idle slices: %.1f ms in all\n", ms(t));

  std::vector<double> keys;
  // A keystroke counts the text change plus the repaint of the visible results.
  auto keystroke = [&](const QString& text) {
    QElapsedTimer k;
    k.start();
    screen->searchField()->lineEdit()->setText(text);
    screen->view()->viewport()->grab();
    keys.push_back(ms(k));
  };
  // Each word is typed letter by letter and then erased. "basmati" gives 7 + 7 = 14 keystrokes,
  // and the four words give 66 in all.
  for (const QString& word : {QStringLiteral("basmati"), QStringLiteral("629000000"), QStringLiteral("dairy"),
                              QStringLiteral("olive oil 12")}) {
    for (int n = 1; n <= word.size(); ++n) keystroke(word.left(n));
    for (int n = word.size() - 1; n >= 0; --n) keystroke(word.left(n));  // backspace to empty
  }
  // Once sorted, the middle entry is the median and the last is the worst.
  std::sort(keys.begin(), keys.end());
  std::printf("search keystroke (%zu keystrokes): median %.1f ms, worst %.1f ms, over 50 ms: %ld   (target <= 50 ms)\n",
              keys.size(), keys[keys.size() / 2], keys.back(),
              long(std::count_if(keys.begin(), keys.end(), [](double v) { return v > 50; })));
  auto timed = [&](const char* what, const std::function<void()>& fn) {
    QElapsedTimer f;
    f.start();
    fn();
    screen->view()->viewport()->grab();
    std::printf("  %-34s %8.1f ms  (%d shown)\n", what, ms(f), screen->model()->rowCount());
  };
  timed("filter: one category", [&] {
    // setCurrentIndex alone does not emit activated, which Qt emits only for the user's choice, so
    // the signal is emitted by hand. The filters are not reset between figures, so each one is
    // measured on top of the ones before.
    screen->categoryFilter()->setCurrentIndex(2);
    Q_EMIT screen->categoryFilter()->activated(2);
  });
  timed("filter: low stock", [&] { screen->lowStockButton()->setChecked(true); });
  timed("filter: archived", [&] {
    screen->statusFilter()->setCurrentIndex(2);
    Q_EMIT screen->statusFilter()->activated(2);
  });
  // The screen is freed before the import so that its work does not mix into the figure.
  window.reset();

  // Import: a file of new products and changes of existing ones.
  QByteArray file("barcode,name,category,unit,price,cost,tax,stock,alert,image\r\n");
  for (int i = 0; i < rows; ++i) {
    // Every fifth row changes a stored product, the others are new.
    const qint64 code = i % 5 == 0 ? 6290000000000LL + i : 7000000000000LL + i;
    // The name is quoted because it holds a comma. Rows where i % 3 == 0 name one of seven aisles,
    // for example row 3 gives "New Aisle 3".
    file += QByteArray::number(code) + ",\"Imported " + QByteArray::number(i) + ", fresh\"," +
            (i % 3 == 0 ? QByteArray("New Aisle ") + QByteArray::number(i % 7) : QByteArray("Dairy")) +
            ",pc,3.25,1.5,5," + QByteArray::number(i % 40) + ",5,\r\n";
  }
  QElapsedTimer imp;
  imp.start();
  catalogue_csv::Planner planner(catalogue_csv::parse(file), ctx.data().products(), ctx.data().categories());
  // Plans 500 rows per step until step reports the plan complete.
  while (!planner.step(500)) {
  }
  const double planned = ms(imp);
  // The stored time is the whole import less the planning time.
  auto done = catalogue_csv::apply(planner.plan(), ctx.data().products(), ctx.data().categories());
  ctx.await(done);
  std::printf(
      "import of %d rows: read and planned %.1f ms, stored %.1f ms, %.2f s in all   (target <= 5 s)\n"
      "  (%zu added, %zu changed, %zu new categories, %zu rows left out)\n",
      rows, planned, ms(imp) - planned, ms(imp) / 1000.0, planner.plan().added.size(), planner.plan().changed.size(),
      planner.plan().newCategories.size(), planner.plan().bad.size());
  return 0;
}
