// The products section and its add and edit dialogs on the offscreen
// platform, over a store in a temporary folder; card pictures from a small
// HTTP server on 127.0.0.1.
#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QLabel>
#include <QVBoxLayout>
#include <QApplication>
#include <QMessageBox>
#include <QFile>
#include <QProgressBar>
#include <QtTest>

#include <algorithm>

#include "components/common/colors.h"
#include "components/common/form_keys.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/widgets/outlined_text_field.h"
#include "screens/products/add_product.h"
#include "screens/products/catalogue_import.h"
#include "screens/products/edit_product.h"
#include "screens/products/products.h"
#include "db/app_data.h"
#include "store/fault_file_system.h"
#include "support/gui_context.h"
#include "utils/clock.h"

namespace {

// Serves one PNG at /pic.png and 404 for every other path.
class PictureServer : public QTcpServer {
 public:
  // The picture is made once: a 40 x 30 image filled red and encoded as PNG, later looked for on
  // the painted card.
  PictureServer() {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    QBuffer buf(&png_);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // Each new connection gets a handler that buffers its bytes until the blank line ending the
    // headers, then answers once and closes.
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          request_ += s->readAll();
          if (!request_.contains("\r\n\r\n")) return;
          // The path is the second space-separated word of the request line, as "/pic.png" in "GET
          // /pic.png HTTP/1.1".
          const QByteArray path = request_.split(' ').value(1);
          request_.clear();
          // Counts every complete request, found or not; the local-file row checks that it stays
          // 0.
          ++requests;
          if (path == "/pic.png") {
            // Content-Length and Connection: close tell the client where the body ends.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(png_.size()) + "\r\n\r\n" + png_);
          } else {
            s->write("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
          }
          s->disconnectFromHost();
        });
        // A socket deletes itself once its connection has ended.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    listen(QHostAddress::LocalHost);
  }
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
  int requests = 0;

 private:
  QByteArray png_;
  QByteArray request_;
};

Product makeProduct(const QString& name, double price, qint64 stock) {
  // Cost is half the price, so 6.5 gives 3.25 and 20 gives 10, as the export test expects; the
  // other text fields are left empty.
  Product p(name, QString(), price, price / 2, QString(), stock, QString(), std::nullopt);
  return p;
}

void tap(QAbstractButton* b) {
  QVERIFY(b);
  // Clicks 5 px below the centre on buttons taller than 50 px, on the centre itself otherwise.
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center() + QPoint(0, b->height() > 50 ? 5 : 0));
}

// Chooses the item whose data is `value` as the user would.
void choose(QComboBox* box, const QString& value) {
  // Matches on item data, not the shown text; a value not in the box fails the check.
  const int i = box->findData(value);
  QVERIFY(i >= 0);
  box->setCurrentIndex(i);
  // setCurrentIndex does not emit activated, the signal a user's choice sends, so it is emitted
  // here for the form to react as it would to the user.
  Q_EMIT box->activated(i);
}

void type(OutlinedTextField* f, const QString& s) {
  // Clears first, since keyClicks adds to the text already there.
  f->lineEdit()->clear();
  QTest::keyClicks(f->lineEdit(), s);
}

// Presses the form's submit button and waits until the dialog closes (or a
// short while, when it is meant to stay open).
int submitAndWait(QDialog& d, ProductForm* form, int waitMs = 3000) {
  // Only Accepted is waited for; a dialog meant to stay open keeps result() at Rejected and the
  // wait simply runs out, which callers shorten to 300 ms when a refusal is expected.
  tap(form->submitButton());
  (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, waitMs);
  // The caller's answer hands this back as the dialog's result.
  return d.result();
}

// Clicks the card in `row` of the grid as the user does.
void clickCard(QListView* view, int row) {
  QVERIFY(view && view->isVisible());
  // The card's rect in viewport coordinates; empty means the row has no visible card.
  const QRect card = view->visualRect(view->model()->index(row, 0));
  QVERIFY(!card.isEmpty());
  // The centre must lie inside the viewport, or the click would miss the card.
  QVERIFY(view->viewport()->rect().contains(card.center()));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, card.center());
}

QString bannerText(QWidget* window) {
  const auto banners = window->findChildren<SnackBanner*>();
  // The newest banner is the last child found; empty text when there is none.
  return banners.isEmpty() ? QString() : banners.last()->message();
}

}  // namespace

// Unlike the navigation tests, each test gets a fresh context through init and cleanup, so none
// depends on another. A dialog the screen opens is answered by the next function queued in
// dialogs().dialogAnswers, which fills it in as a user would and returns its result, and the
// dialog's title is recorded in dialogTitles.
class TestProducts : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> ctx_;
  std::unique_ptr<QWidget> window_;

  // A fresh store with the given products, stored in this order (each a
  // millisecond after the one before, so the store's order is known).
  void stock(const std::vector<Product>& products) {
    // Saves one product at a time, each awaited, so the store holds them in the order given.
    for (const Product& p : products) ctx_->await(ctx_->data().products().saveProduct(p));
  }
  Products* show() {
    // Replacing the host window destroys the previous screen, so a second call shows a screen
    // built afresh from the store.
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 700);
    auto* layout = new QVBoxLayout(window_.get());
    auto* screen = new Products(ctx_->context(), window_.get());
    layout->addWidget(screen);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) return nullptr;
    return screen;
  }
  // Moves the fixed clock on by 1000 ms per call from a start kept in a static, so time keeps
  // rising across all the tests of one run and whatever is stamped after a tick is later than what
  // came before.
  void tick() {
    static qint64 ms = QDateTime(QDate(2025, 3, 12), QTime(10, 30)).toMSecsSinceEpoch();
    ms += 1000;
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(ms));
  }

 private Q_SLOTS:
  // A fresh context for each test.
  void init() { ctx_ = std::make_unique<testsupport::GuiContext>(); }
  void cleanup() {
    // Window first, then the context it was built over.
    window_.reset();
    ctx_.reset();
  }

  void emptyCatalogueShowsTheInvitationAndAddStillWorks() {
    Products* screen = show();
    QVERIFY(screen);
    // bodyState names the body the screen shows: "empty" or "grid".
    QCOMPARE(screen->bodyState(), QStringLiteral("empty"));
    auto* empty = screen->findChild<QLabel*>(QStringLiteral("emptyText"));
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->text(), QStringLiteral("No products found. Add your first product!"));

    // Rejects any dialog without an AddProduct form, so a wrong dialog fails the checks below
    // instead of crashing on null.
    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      if (!form) return int(QDialog::Rejected);
      type(form->nameField(), QStringLiteral("Fresh Milk 1L"));
      type(form->priceField(), QStringLiteral("6.5"));
      return submitAndWait(d, form);
    });
    // The dialog runs inside this tap, so the checks right after it see its outcome.
    tap(screen->addButton());
    QCOMPARE(ctx_->dialogs().dialogTitles.value(0), QStringLiteral("Add New Product"));
    QCOMPARE(screen->bodyState(), QStringLiteral("grid"));
    QCOMPARE(screen->model()->rowCount(), 1);
    QCOMPARE(screen->model()->product(0).name, QStringLiteral("Fresh Milk 1L"));
    // The banner follows the write and is waited for.
    QTRY_COMPARE(bannerText(window_.get()), QStringLiteral("Product Added"));
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(1));
  }

  void cardTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownPrice");
    // 15 characters show whole; at 16 the name is cut to its first 15 characters plus "...".
    // Prices show two decimals, and 2.345 shows as 2.35.
    QTest::newRow("15 characters whole") << "Basmati Rice 5K" << 3.0 << "Basmati Rice 5K"
                                         << "3.00";
    QTest::newRow("16 characters cut") << "Basmati Rice 5Kg" << 12.5 << "Basmati Rice 5K..."
                                       << "12.50";
    QTest::newRow("price rounded") << "Tea" << 2.345 << "Tea"
                                   << "2.35";
  }
  void cardTexts() {
    QFETCH(QString, name);
    QFETCH(double, price);
    Product p = makeProduct(name, price, 10);
    QTEST(ProductCard::nameText(p), "shownName");
    QTEST(ProductCard::priceText(p), "shownPrice");
  }

  void stockLineTurnsRedAtTheAlertLevel_data() {
    QTest::addColumn<qint64>("stock");
    QTest::addColumn<qint64>("alert");
    QTest::addColumn<bool>("red");
    // Red when stock is at or below the alert level: 5 of 5 and 0 of 5 are red, 6 of 5 is not.
    QTest::newRow("equal") << qint64(5) << qint64(5) << true;
    QTest::newRow("one more") << qint64(6) << qint64(5) << false;
    QTest::newRow("below") << qint64(0) << qint64(5) << true;
    QTest::newRow("custom alert") << qint64(20) << qint64(20) << true;
  }
  void stockLineTurnsRedAtTheAlertLevel() {
    QFETCH(qint64, stock);
    QFETCH(qint64, alert);
    QFETCH(bool, red);
    Product p = makeProduct(QStringLiteral("Eggs"), 1, stock);
    p.minStockAlert = alert;
    QCOMPARE(ProductCard::lowStock(p), red);
    // (211, 47, 47) is the red of a low stock line.
    QCOMPARE(ProductCard::stockColour(p) == QColor(211, 47, 47), red);
    QCOMPARE(ProductCard::stockText(p), QStringLiteral("Stock: ") + QString::number(stock));
    // The painted card carries the colour in its stock line.
    QImage img(ProductCard::kSize, ProductCard::kSize, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    // Painted with the placeholder picture and no image, so only the stock line can bring red into
    // the scanned strip.
    ProductCard::paint(painter, QRectF(0, 0, ProductCard::kSize, ProductCard::kSize), p,
                       ProductCard::Picture::Placeholder, QImage());
    painter.end();
    bool sawRed = false;
    // Scans the lower left of the card, rows from 140 down and 60 px wide, where the stock line is
    // painted; any strongly red pixel there counts.
    for (int y = 140; y < ProductCard::kSize; ++y)
      for (int x = 0; x < 60; ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 110 && c.blue() < 110) sawRed = true;
      }
    QCOMPARE(sawRed, red);
  }

  void addPutsTheProductFirstAndTheNextVisitFollowsTheStore() {
    // Each tick moves the clock on, so Apples is older than Bread, and Cheese, made after the
    // third tick, is the newest.
    tick();
    Product a = makeProduct(QStringLiteral("Apples"), 4, 20);
    tick();
    Product b = makeProduct(QStringLiteral("Bread"), 3, 20);
    stock({a, b});
    Products* screen = show();
    QVERIFY(screen);
    // Reports any inconsistent model signal as a test failure while the add below changes the
    // rows.
    QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(screen->model()->rowCount(), 2);
    QCOMPARE(screen->model()->product(0).name, QStringLiteral("Apples"));

    tick();
    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      // Spaces around the name are trimmed away before storing.
      type(form->nameField(), QStringLiteral("  Cheese  "));
      type(form->priceField(), QStringLiteral("9.75"));
      type(form->stockField(), QStringLiteral("12"));
      return submitAndWait(d, form);
    });
    tap(screen->addButton());
    QCOMPARE(screen->model()->rowCount(), 3);
    // The new product goes first on the screen that added it.
    QCOMPARE(screen->model()->product(0).name, QStringLiteral("Cheese"));
    QCOMPARE(screen->model()->product(1).name, QStringLiteral("Apples"));

    // Built afresh: the store's order (creation order).
    Products* again = show();
    QVERIFY(again);
    QCOMPARE(again->model()->rowCount(), 3);
    QCOMPARE(again->model()->product(0).name, QStringLiteral("Apples"));
    QCOMPARE(again->model()->product(2).name, QStringLiteral("Cheese"));
    QCOMPARE(again->model()->product(2).stock, qint64(12));
    // Fields the dialog left alone take their defaults: unit pc and no tax of its own.
    QCOMPARE(again->model()->product(2).weightUnit, QStringLiteral("pc"));
    QVERIFY(!again->model()->product(2).tax.has_value());
  }

  void formRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("taxType");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QStringList>("messages");
    // Each row gives the typed name, price, tax choice and rate, and the messages the form must
    // show, in order; no messages means the product is saved.
    QTest::newRow("empty form") << ""
                                << ""
                                << "default"
                                << "" << QStringList{"Please enter a product name", "Please enter a selling price"};
    QTest::newRow("custom tax without rate") << "Soap"
                                             << "2"
                                             << "custom"
                                             << "" << QStringList{"Please enter a tax rate"};
    // With no tax the rate field is disabled and an empty rate is not an error.
    QTest::newRow("no tax ignores the rate field") << "Soap"
                                                   << "2"
                                                   << "none"
                                                   << "" << QStringList{};
    // A name of only spaces is not refused by the form.
    QTest::newRow("spaces pass the name check") << "   "
                                                << "2"
                                                << "default"
                                                << "" << QStringList{};
  }
  void formRules() {
    QFETCH(QString, name);
    QFETCH(QString, price);
    QFETCH(QString, taxType);
    QFETCH(QString, rate);
    QFETCH(QStringList, messages);
    Products* screen = show();
    QVERIFY(screen);
    QStringList shown;
    QString unit;
    bool rateEnabled = true;
    int result = -1;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      // Read before anything is typed, to check the unit a new form starts on.
      unit = form->unitValue();
      type(form->nameField(), name);
      type(form->priceField(), price);
      choose(form->taxTypeBox(), taxType);
      if (!rate.isEmpty()) type(form->taxRateField(), rate);
      // Only the custom tax choice enables the rate field.
      rateEnabled = form->taxRateField()->isEnabled();
      // 300 ms when the form should refuse and stay open, 3000 ms when it should close after
      // saving.
      result = submitAndWait(d, form, messages.isEmpty() ? 3000 : 300);
      // The form's own messages after the submit, compared with the row.
      shown = form->messages();
      return result;
    });
    tap(screen->addButton());
    QCOMPARE(shown, messages);
    QCOMPARE(unit, QStringLiteral("pc"));
    QCOMPARE(rateEnabled, taxType == QLatin1String("custom"));
    QCOMPARE(result == QDialog::Accepted, messages.isEmpty());
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(messages.isEmpty() ? 1 : 0));
  }

  void storedValues_data() {
    QTest::addColumn<QString>("taxType");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("stockText");
    QTest::addColumn<QVariant>("tax");  // invalid: none
    QTest::addColumn<qint64>("stock");
    QTest::newRow("default tax") << "default"
                                 << ""
                                 << "7" << QVariant() << qint64(7);
    QTest::newRow("no tax") << "none"
                            << ""
                            << "7" << QVariant(0.0) << qint64(7);
    QTest::newRow("custom tax") << "custom"
                                << "7.5"
                                << "7" << QVariant(7.5) << qint64(7);
  }
  void storedValues() {
    QFETCH(QString, taxType);
    QFETCH(QString, rate);
    QFETCH(QString, stockText);
    QFETCH(QVariant, tax);
    QFETCH(qint64, stock);
    Products* screen = show();
    QVERIFY(screen);
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      // Spaces around the name and the barcode are trimmed before storing.
      type(form->nameField(), QStringLiteral(" Dates "));
      type(form->priceField(), QStringLiteral("15"));
      type(form->stockField(), stockText);
      type(form->barcodeField(), QStringLiteral(" 6291 "));
      // The unit box holds unit codes as its item data, here "kg".
      choose(form->unitBox(), QStringLiteral("kg"));
      choose(form->taxTypeBox(), taxType);
      if (!rate.isEmpty()) type(form->taxRateField(), rate);
      return submitAndWait(d, form);
    });
    tap(screen->addButton());
    const auto all = ctx_->data().products().getAllProducts();
    QCOMPARE(all.size(), std::size_t(1));
    const Product& p = all[0];
    QCOMPARE(p.name, QStringLiteral("Dates"));
    QCOMPARE(p.barcode, QStringLiteral("6291"));
    QCOMPARE(p.price, 15.0);
    QCOMPARE(p.stock, stock);
    QCOMPARE(p.weightUnit, QStringLiteral("kg"));
    // No category chosen leaves it empty; the usage count starts at 0 and the low-stock alert at
    // 5.
    QCOMPARE(p.category, QString());
    QCOMPARE(p.tax.has_value(), tax.isValid());
    if (tax.isValid()) QCOMPARE(*p.tax, tax.toDouble());
    QCOMPARE(p.usageCount, qint64(0));
    QCOMPARE(p.minStockAlert, qint64(5));
  }

  void editFormIsFilledFromTheProduct_data() {
    QTest::addColumn<QVariant>("tax");
    QTest::addColumn<QString>("taxType");
    QTest::addColumn<QString>("rate");
    // An own rate of 5 shows as custom with "5.00", a 0 as none with "0.0", and no value as the
    // store's default with an empty rate field.
    QTest::newRow("own rate") << QVariant(5.0) << "custom"
                              << "5.00";
    QTest::newRow("no tax") << QVariant(0.0) << "none"
                            << "0.0";
    QTest::newRow("store rate") << QVariant() << "default"
                                << "";
  }
  void editFormIsFilledFromTheProduct() {
    QFETCH(QVariant, tax);
    QFETCH(QString, taxType);
    QFETCH(QString, rate);
    Category dairy(QStringLiteral("Dairy"));
    Product p = makeProduct(QStringLiteral("Yoghurt"), 3, 9);
    p.costPrice = 1.5;
    p.barcode = QStringLiteral("123");
    p.weightUnit = QStringLiteral("ml");
    if (tax.isValid()) p.tax = tax.toDouble();
    // Built directly, outside any dialog, with Dairy as the only category to choose from.
    EditProduct form(ctx_->context(), {dairy}, {}, p);
    QCOMPARE(form.nameField()->text(), QStringLiteral("Yoghurt"));
    QCOMPARE(form.priceField()->text(), QStringLiteral("3.00"));
    QCOMPARE(form.costField()->text(), QStringLiteral("1.50"));
    QCOMPARE(form.stockField()->text(), QStringLiteral("9"));
    QCOMPARE(form.barcodeField()->text(), QStringLiteral("123"));
    // The unit code "ml" is shown by its long name.
    QCOMPARE(form.unitBox()->currentText(), QStringLiteral("Milliliter"));
    QCOMPARE(form.taxTypeValue(), taxType);
    QCOMPARE(form.taxTypeBox()->currentData().toString(), taxType);
    QCOMPARE(form.taxRateField()->text(), rate);
    QCOMPARE(form.taxRateField()->isEnabled(), taxType == QLatin1String("custom"));
    // No category: the hint shows.
    QCOMPARE(form.categoryBox()->currentIndex(), -1);
    QCOMPARE(form.categoryBox()->placeholderText(), QStringLiteral("Select Category"));
    QCOMPARE(form.submitButton()->text(), QStringLiteral("Update Product"));
    p.category = dairy.id;
    // setProduct refills the form; with the category set to Dairy's id, Dairy is selected.
    form.setProduct(p);
    QCOMPARE(form.categoryBox()->currentText(), QStringLiteral("Dairy"));
  }

  void editKeepsThePlaceAndTheFieldsTheFormDoesNotShow() {
    Category fruit(QStringLiteral("Fruit"));
    // One stored category, Fruit, which is not the one the product names.
    ctx_->await(ctx_->data().categories().saveCategory(fruit));
    tick();
    Product a = makeProduct(QStringLiteral("Apples"), 4, 20);
    a.brand = QStringLiteral("Orchard");
    a.weight = 1.5;
    a.minStockAlert = 12;
    a.isActive = false;
    a.isFavorite = true;
    a.usageCount = 321;
    // Fields the edit form has no input for, set to non-default values so the edit must carry them
    // through.
    a.additionalInfo.set(norv::Value(std::string("origin")), norv::Value(std::string("Oman")));
    // An id matching no stored category.
    a.category = QStringLiteral("gone-category");
    // Kept to check that the edit leaves the creation time alone.
    const QDateTime created = a.createdAt;
    tick();
    Product b = makeProduct(QStringLiteral("Bananas"), 2, 30);
    stock({a, b});
    // The clock moves on before the edit, so its update time is later than the creation time.
    tick();
    Products* screen = show();
    QVERIFY(screen);
    QCOMPARE(screen->categories().size(), std::size_t(1));
    int categoryIndex = 0;
    // The answer renames and reprices only; everything else must come through the edit unchanged.
    ctx_->dialogs().dialogAnswers.push_back([&categoryIndex](QDialog& d) {
      auto* form = d.findChild<EditProduct*>();
      // The stored category is not among the categories: hint shown, kept.
      categoryIndex = form->categoryBox()->currentIndex();
      type(form->nameField(), QStringLiteral("Green Apples"));
      type(form->priceField(), QStringLiteral("4.25"));
      return submitAndWait(d, form);
    });
    // A click between the cards opens nothing; a click on a card opens its
    // edit dialog.
    const QRect last = screen->view()->visualRect(screen->model()->index(screen->model()->rowCount() - 1, 0));
    QTest::mouseClick(screen->view()->viewport(), Qt::LeftButton, {}, QPoint(last.right() + 3, last.center().y()));
    QTest::mouseClick(screen->view()->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 40));
    QVERIFY(ctx_->dialogs().dialogTitles.isEmpty());
    // Row 0 is Apples, the older product.
    clickCard(screen->view(), 0);
    QCOMPARE(ctx_->dialogs().dialogTitles.value(0), QStringLiteral("Edit New Product"));
    QCOMPARE(categoryIndex, -1);
    // The edited product keeps its place: Apples' row is still first and Bananas second.
    QCOMPARE(screen->model()->product(0).name, QStringLiteral("Green Apples"));
    QCOMPARE(screen->model()->product(1).name, QStringLiteral("Bananas"));
    QTRY_COMPARE(bannerText(window_.get()), QStringLiteral("Product Updated"));

    const auto all = ctx_->data().products().getAllProducts();
    QCOMPARE(all.size(), std::size_t(2));
    // Still first in the store, under the same id.
    const Product& s = all[0];
    QCOMPARE(s.id, a.id);
    QCOMPARE(s.name, QStringLiteral("Green Apples"));
    QCOMPARE(s.price, 4.25);
    QCOMPARE(s.brand, QStringLiteral("Orchard"));
    QCOMPARE(s.weight, 1.5);
    QCOMPARE(s.minStockAlert, qint64(12));
    QCOMPARE(s.isActive, false);
    QCOMPARE(s.isFavorite, true);
    QCOMPARE(s.usageCount, qint64(321));
    QCOMPARE(s.additionalInfo.size(), std::size_t(1));
    // The unknown category id is kept, not cleared, although the box showed no selection.
    QCOMPARE(s.category, QStringLiteral("gone-category"));
    // Compared in milliseconds: the creation time is unchanged.
    QCOMPARE(s.createdAt.toMSecsSinceEpoch(), created.toMSecsSinceEpoch());
    QVERIFY(s.updatedAt > created);
  }

  // The card under the click opens its own product, also when a search has
  // left only some of the cards.
  void aClickedCardOpensItsOwnProduct_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::newRow("first card") << "" << 0 << "Fresh Milk";
    QTest::newRow("third card") << "" << 2 << "Basmati Rice";
    QTest::newRow("only card of a search") << "rice" << 0 << "Basmati Rice";
    QTest::newRow("second card of a search") << "dairy" << 1 << "Laban Up";
  }
  void aClickedCardOpensItsOwnProduct() {
    QFETCH(QString, search);
    QFETCH(int, row);
    QFETCH(QString, name);
    Category dairy(QStringLiteral("Dairy"));
    ctx_->await(ctx_->data().categories().saveCategory(dairy));
    std::vector<Product> all;
    for (const char* n : {"Fresh Milk", "Laban Up", "Basmati Rice"}) {
      tick();
      Product p = makeProduct(QString::fromUtf8(n), 3, 10);
      // Barcodes "10", "11" and "12", from the count of products made so far.
      p.barcode = QStringLiteral("1%1").arg(all.size());
      // Milk and Laban are Dairy and the rice has no category; a search for "dairy" matches the
      // category name, so Laban Up is its second card.
      if (all.size() < 2) p.category = dairy.id;
      all.push_back(p);
    }
    stock(all);
    Products* screen = show();
    QVERIFY(screen);
    // setText alone starts the search; the grid then holds only the matches.
    screen->searchField()->lineEdit()->setText(search);
    QString shownName, shownBarcode;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      if (auto* form = d.findChild<EditProduct*>()) {
        shownName = form->nameField()->text();
        shownBarcode = form->barcodeField()->text();
      }
      // Rejected, so nothing changes; only what the form showed is kept for the checks.
      return int(QDialog::Rejected);
    });
    clickCard(screen->view(), row);
    // Exactly one dialog was opened by the click.
    QCOMPARE(ctx_->dialogs().dialogTitles, QStringList{QStringLiteral("Edit New Product")});
    QCOMPARE(shownName, name);
    const auto it = std::find_if(all.begin(), all.end(), [&](const Product& p) { return p.name == name; });
    QVERIFY(it != all.end());
    // The barcode shown is that of the product with the shown name, so the card and the form
    // belong to the same product.
    QCOMPARE(shownBarcode, it->barcode);
  }

  void aFailingSaveKeepsTheDialogOpenWithTheReason() {
    auto fs = std::make_shared<norv::FaultInjectingFileSystem>();
    // Replaces the context from init with one over the fault-injecting file system.
    ctx_ = std::make_unique<testsupport::GuiContext>(testsupport::GuiContextOptions{.fs = fs});
    Products* screen = show();
    QVERIFY(screen);
    QString banner;
    bool stillOpen = false;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      type(form->nameField(), QStringLiteral("Rice"));
      type(form->priceField(), QStringLiteral("20"));
      // Set inside the dialog, after the screen has loaded, so only the save fails.
      fs->failAlways(norv::FaultInjectingFileSystem::Op::Append, 28 /* ENOSPC */);
      tap(form->submitButton());
      (void)QTest::qWaitFor([&] { return !d.findChildren<SnackBanner*>().isEmpty(); }, 5000);
      // The banner is looked for inside the dialog, which stays open.
      banner = bannerText(&d);
      stillOpen = d.isVisible() && d.result() != QDialog::Accepted;
      // The disk works again for the second try.
      fs->clear();
      // A second try after the disk recovered goes through.
      return submitAndWait(d, form);
    });
    tap(screen->addButton());
    QVERIFY2(banner.startsWith(QStringLiteral("Product not saved: ")), qPrintable(banner));
    // Some reason text follows the fixed prefix.
    QVERIFY(banner.size() > QStringLiteral("Product not saved: ").size());
    // The dialog stayed open after the failure, ready for the second try.
    QVERIFY(stillOpen);
    // Only the second try stored a product: one row, one record.
    QCOMPARE(screen->model()->rowCount(), 1);
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(1));
  }

  void anUnreadableRecordIsLoggedAndTheListStaysEmpty() {
    // A text where a product map belongs: the catalogue cannot be read.
    ctx_->await(ctx_->data().boxes().products->put(norv::Key(std::string("broken")), norv::Value(std::string("x"))));
    // The load must log a debug line starting "Error loading products: " with some reason after
    // it; ignoreMessage keeps it out of the output and fails the test if it is not logged.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error loading products: .+")));
    Products* screen = show();
    QVERIFY(screen);
    // An unreadable catalogue shows the empty body, and adding stays possible.
    QCOMPARE(screen->bodyState(), QStringLiteral("empty"));
    QVERIFY(screen->addButton()->isEnabled());
  }

  void cardsReadTheirProductsWhenShown() {
    std::vector<Product> many;
    for (int i = 0; i < 300; ++i) {
      tick();
      // Names padded to three digits, "Item 000" to "Item 299"; price and stock are both i.
      many.push_back(makeProduct(QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')), i, i));
    }
    stock(many);
    Products* screen = show();
    QVERIFY(screen);
    QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(screen->model()->rowCount(), 300);
    // The first, a middle and the last row.
    for (int i : {0, 150, 299}) {
      QCOMPARE(screen->model()->product(i).name, many[std::size_t(i)].name);
      // StockRole gives a card's stock through the model's data().
      QCOMPARE(screen->model()->index(i).data(ProductListModel::StockRole).toLongLong(), qint64(i));
    }
    // The last card scrolled into view is painted from its product.
    screen->view()->scrollToBottom();
    // After scrolling to the bottom, the last card lies at least partly inside the viewport.
    const QRect last = screen->view()->visualRect(screen->model()->index(299));
    QVERIFY(screen->view()->viewport()->rect().intersects(last));
  }

  void cancelStoresNothing() {
    Products* screen = show();
    QVERIFY(screen);
    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      type(form->nameField(), QStringLiteral("Rice"));
      type(form->priceField(), QStringLiteral("20"));
      // Cancel after typing: the dialog closes and nothing is stored.
      tap(form->cancelButton());
      return d.result();
    });
    tap(screen->addButton());
    // No row was added and no record written.
    QCOMPARE(screen->model()->rowCount(), 0);
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(0));
  }

  void cardPictures_data() {
    QTest::addColumn<QString>("path");  // on the local server; or a whole address
    QTest::addColumn<int>("state");
    // Shown for a PNG served, Failed for a 404 or a file: address, Placeholder when there is no
    // address.
    QTest::newRow("picture") << "/pic.png" << int(ProductCard::Picture::Shown);
    QTest::newRow("not found") << "/missing.png" << int(ProductCard::Picture::Failed);
    QTest::newRow("local file") << "file:///etc/hostname" << int(ProductCard::Picture::Failed);
    QTest::newRow("no address") << "" << int(ProductCard::Picture::Placeholder);
  }
  void cardPictures() {
    QFETCH(QString, path);
    QFETCH(int, state);
    PictureServer server;
    QVERIFY(server.isListening());
    Product p = makeProduct(QStringLiteral("Olive Oil"), 30, 8);
    // Paths starting with a slash go to the local server; anything else is used as the address as
    // it stands.
    p.imageUrl = path.startsWith(QLatin1Char('/')) ? server.url(path) : path;
    stock({p});
    Products* screen = show();
    QVERIFY(screen);
    QImage image;
    // The card asks for its picture when it is first painted.
    QTRY_VERIFY(screen->model()->picture(p.imageUrl, &image) != ProductCard::Picture::Loading);
    QCOMPARE(int(screen->model()->picture(p.imageUrl, &image)), state);
    // An image comes back only in the Shown state.
    QCOMPARE(image.isNull(), state != int(ProductCard::Picture::Shown));
    if (state == int(ProductCard::Picture::Shown)) {
      // The picture is painted in the card: the server's red shows on screen.
      const QImage shot = screen->view()->viewport()->grab().toImage();
      const QRect first = screen->view()->visualRect(screen->model()->index(0));
      // 50 px below the card's top in the middle, inside the picture; the server's fill is (200,
      // 30, 30).
      const QColor c = shot.pixelColor(first.center().x(), first.top() + 50);
      QVERIFY2(c.red() > 150 && c.green() < 80, qPrintable(c.name()));
    }
    // A file: address is refused without any request reaching the server.
    if (path.startsWith(QLatin1String("file:"))) QCOMPARE(server.requests, 0);
  }

  // Enter in each field moves on to the next one and never closes the
  // dialog; in the last field it saves.
  void enterMovesOnAndSavesFromTheLastField_data() {
    QTest::addColumn<int>("field");  // position in the form's field order
    // Twelve fields, positions 0 to 11, the last being 11.
    for (int i = 0; i < 12; ++i) QTest::newRow(qPrintable(QString::number(i))) << i;
  }
  void enterMovesOnAndSavesFromTheLastField() {
    QFETCH(int, field);
    Products* screen = show();
    QVERIFY(screen);
    QString focusedAfter;
    QString expected;
    bool open = false;
    int result = -1;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      type(form->nameField(), QStringLiteral("Labneh"));
      type(form->priceField(), QStringLiteral("8"));
      choose(form->taxTypeBox(), QStringLiteral("custom"));  // the rate field takes part
      type(form->taxRateField(), QStringLiteral("5"));
      const auto order = form->fieldOrder();
      QWidget* w = order[std::size_t(field)];
      // Text fields take the key on their line edit, other widgets on themselves.
      QWidget* target = qobject_cast<OutlinedTextField*>(w) ? static_cast<OutlinedTextField*>(w)->lineEdit() : w;
      target->setFocus();
      // Odd positions press Enter, the keypad key, and even ones Return, so both keys are covered.
      QTest::keyClick(target, field % 2 ? Qt::Key_Enter : Qt::Key_Return);
      // The form's key handler names the widget that should get focus next; null after the last
      // field.
      QWidget* next = form->keys()->nextAfter(w);
      expected = next ? next->objectName() : QString();
      focusedAfter = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
      (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, next ? 200 : 3000);
      // Up to 200 ms for a field that must not close the dialog, 3000 ms for the last one, which
      // should save.
      open = d.result() != QDialog::Accepted;
      result = d.result();
      return result;
    });
    tap(screen->addButton());
    // Only position 11, the last field, saves.
    const bool last = field == 11;
    QCOMPARE(open, !last);
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(last ? 1 : 0));
    if (!last) QCOMPARE(focusedAfter, expected);
    // No message box was asked for on the way.
    QVERIFY(ctx_->dialogs().messages.isEmpty());
  }

  void aScannedBarcodeMovesOnWithoutClosing() {
    Products* screen = show();
    QVERIFY(screen);
    QString focused;
    bool open = false;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      type(form->nameField(), QStringLiteral("Dates"));
      form->barcodeField()->lineEdit()->setFocus();
      // A scanner types the whole code and ends it with Return.
      QTest::keyClicks(form->barcodeField()->lineEdit(), QStringLiteral("6291041500213"));
      QTest::keyClick(form->barcodeField()->lineEdit(), Qt::Key_Return);
      focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
      QTest::qWait(50);
      open = d.isVisible() && d.result() != QDialog::Accepted;
      return int(QDialog::Rejected);
    });
    tap(screen->addButton());
    QVERIFY(open);
    // Return from the barcode moves on to the category box, and the dialog stays open.
    QCOMPARE(focused, QStringLiteral("category"));
  }

  void theFirstFieldHasTheFocusAndTabReachesEveryField() {
    Products* screen = show();
    QVERIFY(screen);
    QString first;
    QStringList visited;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000);
      first = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
      // Custom tax enables the rate field, which then joins the tab order.
      choose(form->taxTypeBox(), QStringLiteral("custom"));
      form->nameField()->lineEdit()->setFocus();
      visited << QApplication::focusWidget()->objectName();
      // 13 tabs from the name field, 14 names in all, ending on the submit button.
      for (int i = 0; i < 13; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
      }
      return int(QDialog::Rejected);
    });
    tap(screen->addButton());
    // The dialog opens with the focus on the name field.
    QCOMPARE(first, QStringLiteral("productNameEdit"));
    QCOMPARE(visited, (QStringList{"productNameEdit", "sellingPriceEdit", "costPriceEdit", "measureUnit",
                                   "stockQuantityEdit", "barcodeEdit", "category", "taxType", "taxRateEdit",
                                   "weightEdit", "minStockAlertEdit", "imageUrlEdit", "cancelButton", "submitButton"}));
  }

  void escapeAsksBeforeDiscardingTypedChanges_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");  // the message box's answer, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::newRow("nothing typed") << "" << int(QMessageBox::NoButton) << false << true;
    QTest::newRow("typed, discard") << "Rice" << int(QMessageBox::Discard) << true << true;
    QTest::newRow("typed, keep editing") << "Rice" << int(QMessageBox::Cancel) << true << false;
  }
  void escapeAsksBeforeDiscardingTypedChanges() {
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    Products* screen = show();
    QVERIFY(screen);
    // An answer for the message box is queued only when one is expected to be asked.
    if (asked) ctx_->dialogs().messageAnswers.push_back(QMessageBox::StandardButton(answer));
    bool visible = true;
    QString kept;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      // With nothing typed the form is unchanged, so Escape closes it without asking.
      if (!typed.isEmpty()) type(form->nameField(), typed);
      QTest::keyClick(form->nameField()->lineEdit(), Qt::Key_Escape);
      visible = d.isVisible();
      kept = form->nameField()->text();
      return d.result();
    });
    tap(screen->addButton());
    QCOMPARE(ctx_->dialogs().messages.size(), asked ? 1 : 0);
    if (asked) QCOMPARE(ctx_->dialogs().messages[0], QStringLiteral("Discard changes?"));
    // Closed means no longer visible after Escape and the answer.
    QCOMPARE(!visible, closed);
    // Keep editing leaves the typed text in place.
    if (!closed) QCOMPARE(kept, typed);
    QCOMPARE(ctx_->dialogs().unexpected, 0);
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(0));
  }

  void aBarcodeBelongsToOneProduct() {
    Product milk = makeProduct(QStringLiteral("Fresh Milk"), 6.5, 10);
    milk.barcode = QStringLiteral("6291");
    stock({milk});
    Products* screen = show();
    QVERIFY(screen);
    QStringList shown;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      type(form->nameField(), QStringLiteral("Other Milk"));
      type(form->priceField(), QStringLiteral("5"));
      // Trimmed, this is the barcode Fresh Milk already has.
      type(form->barcodeField(), QStringLiteral(" 6291 "));
      // A refusal is expected, so 300 ms is enough.
      const int r = submitAndWait(d, form, 300);
      shown = form->messages();
      return r;
    });
    tap(screen->addButton());
    // The refusal names the product holding the barcode.
    QCOMPARE(shown, QStringList{QStringLiteral("Barcode already used by Fresh Milk")});
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(1));
    // The product itself keeps its barcode when edited.
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<EditProduct*>();
      type(form->priceField(), QStringLiteral("7"));
      return submitAndWait(d, form);
    });
    // openEdit opens row 0's edit dialog without a click; saving with the product's own barcode is
    // allowed.
    screen->openEdit(0);
    QCOMPARE(ctx_->data().products().getProduct(milk.id)->price, 7.0);
  }

  void inputThatCannotBeStoredAsTypedIsRefused_data() {
    QTest::addColumn<QString>("stockText");
    QTest::addColumn<QString>("weightText");
    QTest::addColumn<QString>("alertText");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<qint64>("stock");
    QTest::addColumn<double>("weight");
    QTest::addColumn<qint64>("alert");
    // Whole stock and a weight of three decimals pass; empty fields store 0 stock, 0 weight and
    // the default alert of 5.
    QTest::newRow("whole stock, grams") << "12"
                                        << "0.755"
                                        << "3" << QStringList{} << qint64(12) << 0.755 << qint64(3);
    QTest::newRow("empty stock and weight") << ""
                                            << ""
                                            << "" << QStringList{} << qint64(0) << 0.0 << qint64(5);
    // Stock with a fraction, or even a bare trailing point, is refused.
    QTest::newRow("half a unit") << "12.5"
                                 << ""
                                 << "5" << QStringList{"Stock must be a whole number"} << qint64(0) << 0.0 << qint64(0);
    QTest::newRow("stock with a point") << "2."
                                        << ""
                                        << "5" << QStringList{"Stock must be a whole number"} << qint64(0) << 0.0
                                        << qint64(0);
    // A weight of four decimals is refused, and a comma decimal is not read as a number.
    QTest::newRow("finer than a gram") << "1"
                                       << "0.7555"
                                       << "5" << QStringList{"Weight takes at most three decimals"} << qint64(0) << 0.0
                                       << qint64(0);
    QTest::newRow("weight not a number") << "1"
                                         << "1,5"
                                         << "5" << QStringList{"Please enter the weight as a number"} << qint64(0)
                                         << 0.0 << qint64(0);
    QTest::newRow("alert not whole") << "1"
                                     << ""
                                     << "2.5" << QStringList{"Low stock alert must be a whole number"} << qint64(0)
                                     << 0.0 << qint64(0);
  }
  void inputThatCannotBeStoredAsTypedIsRefused() {
    QFETCH(QString, stockText);
    QFETCH(QString, weightText);
    QFETCH(QString, alertText);
    QFETCH(QStringList, messages);
    Products* screen = show();
    QVERIFY(screen);
    QStringList shown;
    QString typedStock;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      type(form->nameField(), QStringLiteral("Cheese"));
      type(form->priceField(), QStringLiteral("9"));
      type(form->stockField(), stockText);
      type(form->weightField(), weightText);
      type(form->alertField(), alertText);
      typedStock = form->stockField()->text();  // the field takes it as typed
      const int r = submitAndWait(d, form, messages.isEmpty() ? 3000 : 300);
      shown = form->messages();
      return r;
    });
    tap(screen->addButton());
    QCOMPARE(typedStock, stockText);
    QCOMPARE(shown, messages);
    const auto all = ctx_->data().products().getAllProducts();
    QCOMPARE(all.size(), std::size_t(messages.isEmpty() ? 1 : 0));
    // Stored values are compared only for rows that saved.
    if (messages.isEmpty()) {
      QTEST(all[0].stock, "stock");
      QTEST(all[0].weight, "weight");
      QTEST(all[0].minStockAlert, "alert");
    }
  }

  void stockHelpFollowsTheUnit() {
    QCOMPARE(ProductForm::stockHelpFor(QStringLiteral("pc")),
             QStringLiteral("Sold by the piece: each sale takes the quantity sold off the stock."));
    // Weight and volume units share one help text, piece units another.
    for (const char* unit : {"g", "kg", "ml", "l"})
      QVERIFY(
          ProductForm::stockHelpFor(QString::fromLatin1(unit)).startsWith(QStringLiteral("Sold by weight or volume")));
    for (const char* unit : {"pc", "pack", "bottle"})
      QVERIFY(ProductForm::stockHelpFor(QString::fromLatin1(unit)).startsWith(QStringLiteral("Sold by the piece")));
    // A bare add form starts on pc and changes its help when another unit is chosen.
    AddProduct form(ctx_->context(), {}, {});
    QCOMPARE(form.stockHelp()->text(), ProductForm::stockHelpFor(QStringLiteral("pc")));
    choose(form.unitBox(), QStringLiteral("kg"));
    QCOMPARE(form.stockHelp()->text(), ProductForm::stockHelpFor(QStringLiteral("kg")));
  }

  void archiveAndRestoreFromTheEditForm() {
    Product tea = makeProduct(QStringLiteral("Tea"), 4, 10);
    tea.barcode = QStringLiteral("111");
    stock({tea});
    Products* screen = show();
    QVERIFY(screen);
    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<EditProduct*>();
      // An active product's button reads Archive Product; any other text rejects the dialog, and
      // the banner check then fails.
      if (form->archiveButton()->text() != QLatin1String("Archive Product")) return int(QDialog::Rejected);
      tap(form->archiveButton());
      (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 3000);
      return d.result();
    });
    screen->openEdit(0);
    QTRY_COMPARE(bannerText(window_.get()), QStringLiteral("Product Archived"));
    // Archived, the product still shows under the default filter, as inactive.
    QVERIFY(!screen->model()->product(0).isActive);
    // Lookup by barcode skips archived products, while lookup by id still finds it.
    QVERIFY(!ctx_->data().products().findByBarcode(QStringLiteral("111")));
    QVERIFY(ctx_->data().products().getProduct(tea.id));  // old bills still find it
    // Archived products are found by their filter.
    screen->statusFilter()->setCurrentIndex(2);
    Q_EMIT screen->statusFilter()->activated(2);
    QCOMPARE(screen->model()->rowCount(), 1);
    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<EditProduct*>();
      // After archiving, the same button reads Restore Product.
      if (form->archiveButton()->text() != QLatin1String("Restore Product")) return int(QDialog::Rejected);
      tap(form->archiveButton());
      (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 3000);
      return d.result();
    });
    screen->openEdit(0);
    QTRY_COMPARE(bannerText(window_.get()), QStringLiteral("Product Restored"));
    // Restored, the product is found by its barcode again.
    QCOMPARE(ctx_->data().products().findByBarcode(QStringLiteral("111"))->id, tea.id);
  }

  void findByNameBarcodeCategoryAndFilters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("category");  // index in the category filter
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("low");
    QTest::addColumn<QStringList>("names");
    // Category filter: 0 any, 1 none, 2 Dairy; status: 0 all, 1 active, 2 archived; low stock
    // keeps Laban Up (5) and Old Tea (0), at or below the alert level.
    QTest::newRow("everything") << "" << 0 << 0 << false
                                << QStringList{"Fresh Milk", "Laban Up", "Basmati Rice", "حليب نيدو", "Old Tea"};
    QTest::newRow("name, any case") << "MILK" << 0 << 0 << false << QStringList{"Fresh Milk"};
    // 4150 is found inside the rice barcode.
    QTest::newRow("part of a barcode") << "4150" << 0 << 0 << false << QStringList{"Basmati Rice"};
    QTest::newRow("category name") << "dairy" << 0 << 0 << false << QStringList{"Fresh Milk", "Laban Up"};
    QTest::newRow("Arabic") << "حليب" << 0 << 0 << false << QStringList{"حليب نيدو"};
    // Spaces around the search text are trimmed.
    QTest::newRow("spaces around") << "  rice " << 0 << 0 << false << QStringList{"Basmati Rice"};
    QTest::newRow("category filter") << "" << 2 << 0 << false << QStringList{"Fresh Milk", "Laban Up"};
    QTest::newRow("no category") << "" << 1 << 0 << false << QStringList{"Basmati Rice", "حليب نيدو", "Old Tea"};
    QTest::newRow("low stock") << "" << 0 << 0 << true << QStringList{"Laban Up", "Old Tea"};
    QTest::newRow("archived") << "" << 0 << 2 << false << QStringList{"Old Tea"};
    // Filters combine: active and low leaves Laban Up, since Old Tea is archived.
    QTest::newRow("active and low") << "" << 0 << 1 << true << QStringList{"Laban Up"};
    QTest::newRow("nothing found") << "zzz" << 0 << 0 << false << QStringList{};
  }
  void findByNameBarcodeCategoryAndFilters() {
    QFETCH(QString, text);
    QFETCH(int, category);
    QFETCH(int, status);
    QFETCH(bool, low);
    QFETCH(QStringList, names);
    Category dairy(QStringLiteral("Dairy"));
    ctx_->await(ctx_->data().categories().saveCategory(dairy));
    std::vector<Product> all;
    auto add = [&](const QString& name, const QString& barcode, qint64 stockCount, bool dairyOne, bool active) {
      tick();
      Product p = makeProduct(name, 3, stockCount);
      p.barcode = barcode;
      if (dairyOne) p.category = dairy.id;
      p.isActive = active;
      all.push_back(p);
    };
    add(QStringLiteral("Fresh Milk"), QStringLiteral("111"), 20, true, true);
    add(QStringLiteral("Laban Up"), QStringLiteral("222"), 5, true, true);
    add(QStringLiteral("Basmati Rice"), QStringLiteral("6291041500213"), 40, false, true);
    add(QStringLiteral("حليب نيدو"), QStringLiteral("333"), 9, false, true);
    add(QStringLiteral("Old Tea"), QStringLiteral("444"), 0, false, false);
    stock(all);
    Products* screen = show();
    QVERIFY(screen);
    QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Text, category, status and low stock are set in turn, the combo boxes activated as a user
    // would.
    screen->searchField()->lineEdit()->setText(text);
    screen->categoryFilter()->setCurrentIndex(category);
    Q_EMIT screen->categoryFilter()->activated(category);
    screen->statusFilter()->setCurrentIndex(status);
    Q_EMIT screen->statusFilter()->activated(status);
    screen->lowStockButton()->setChecked(low);
    QStringList shown;
    for (int r = 0; r < screen->model()->rowCount(); ++r) shown << screen->model()->product(r).name;
    QCOMPARE(shown, names);
    // An empty result shows the empty body with a no-match text, unlike the empty catalogue's
    // invitation.
    QCOMPARE(screen->bodyState(), names.isEmpty() ? QStringLiteral("empty") : QStringLiteral("grid"));
    if (names.isEmpty())
      QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("emptyText"))->text(),
               QStringLiteral("No products match the search."));
  }

  void theSearchReadsALargeCatalogueInSlicesAndKeepsUpWithEdits() {
    std::vector<Product> many;
    // Two whole search slices and 7 rows more, so reading ends on a partial slice.
    const int n = int(Products::kSearchSlice) * 2 + 7;
    many.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      Product p = makeProduct(QStringLiteral("Item %1").arg(i), 1, 10);
      // Barcodes run up from 700000, so the search "710006" below finds barcode 710006, Item
      // 10006.
      p.barcode = QString::number(700000 + i);
      many.push_back(p);
    }
    // All products in one save.
    ctx_->await(ctx_->data().products().saveProducts(many));
    Products* screen = show();
    QVERIFY(screen);
    QCOMPARE(screen->model()->rowCount(), n);
    // Waits until the slices have been read for searching.
    QTRY_VERIFY(screen->searchReady());
    type(screen->searchField(), QStringLiteral("710006"));
    QCOMPARE(screen->model()->rowCount(), 1);
    QCOMPARE(screen->model()->product(0).name, QStringLiteral("Item 10006"));
    // A product added while searching is found by the next keystroke.
    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      type(form->nameField(), QStringLiteral("Item New"));
      type(form->priceField(), QStringLiteral("2"));
      // 7100069 contains the searched text too.
      type(form->barcodeField(), QStringLiteral("7100069"));
      return submitAndWait(d, form);
    });
    tap(screen->addButton());
    // Typing the search again finds the new product, listed first.
    type(screen->searchField(), QStringLiteral("710006"));
    QCOMPARE(screen->model()->rowCount(), 2);
    QCOMPARE(screen->model()->product(0).name, QStringLiteral("Item New"));
  }

  // Products > Import from a file a spreadsheet saved: the preview says what
  // will be added and changed and which rows are left out, and Import stores it.
  void importShowsThePreviewThenStoresTheCatalogue() {
    Product milk = makeProduct(QStringLiteral("Fresh Milk"), 6.5, 10);
    milk.barcode = QStringLiteral("111");
    stock({milk});
    Products* screen = show();
    QVERIFY(screen);
    // A file in the context's folder.
    const QString path = ctx_->folder() + QStringLiteral("/catalogue.csv");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // Starts with a UTF-8 byte order mark and is semicolon-separated with comma decimals; one
      // name is quoted, with a semicolon and doubled quotes inside; one name is given as raw UTF-8
      // bytes; one stock is "2,5"; barcode 222 appears twice.
      f.write(
          "\xEF\xBB\xBF"
          "Barcode;Name;Category;Unit;Price;Cost;Tax;Stock;Alert;Image\r\n"
          "111;Fresh Milk;Dairy;pc;7,25;3;;12;;\r\n"
          "222;\"Dates; \"\"Medjool\"\"\";Sweets;kg;45;30;5;4;;\r\n"
          "333;"
          "\xd8\xad\xd9\x84\xd9\x8a\xd8\xa8"
          ";Dairy;l;5;;;2;;\r\n"
          "444;Half;;pc;1;;;2,5;;\r\n"
          "222;Twice;;pc;1;;;1;;\r\n");
    }
    // The next file dialog returns this path.
    ctx_->dialogs().fileAnswers.push_back(path);
    QString summary;
    int previewRows = 0;
    QString firstReason;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* dialog = qobject_cast<ImportDialog*>(&d);
      if (!dialog) return int(QDialog::Rejected);
      (void)QTest::qWaitFor([&] { return dialog->isPlanned(); }, 5000);
      summary = dialog->summary()->text();
      previewRows = dialog->previewModel()->rowCount();
      // The Detail column of the first preview row carries the refusal of the "2,5" stock.
      firstReason = dialog->previewModel()->index(0, ImportPreviewModel::Detail).data().toString();
      tap(dialog->importButton());
      (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 5000);
      return d.result();
    });
    tap(screen->importButton());
    // Five rows: 222 and 333 are added, 111 changes its price, Dairy and Sweets are new
    // categories, and the "2,5" row and the second 222 are left out.
    QCOMPARE(summary, QStringLiteral("5 rows read: 2 to add, 1 to change, 2 new categories. 2 rows cannot be taken "
                                     "and will be left out."));
    QCOMPARE(previewRows, 5);
    QCOMPARE(firstReason, QStringLiteral("Stock \"2,5\" is not a whole number"));
    QTRY_COMPARE(bannerText(window_.get()), QStringLiteral("Imported: 2 added, 1 changed"));
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(3));
    // "7,25" is read as 7.25.
    QCOMPARE(ctx_->data().products().getProduct(milk.id)->price, 7.25);
    // The quoted name comes through with its semicolon, each doubled quote read as one.
    QCOMPARE(ctx_->data().products().findByBarcode(QStringLiteral("222"))->name, QStringLiteral("Dates; \"Medjool\""));
    QCOMPARE(ctx_->data().products().findByBarcode(QStringLiteral("333"))->name, QString::fromUtf8("حليب"));
    QCOMPARE(screen->model()->rowCount(), 3);
    // Dairy and Sweets.
    QCOMPARE(screen->categories().size(), std::size_t(2));  // read again for the forms and the filter
  }

  void aCancelledOrFailedImportChangesNothing_data() {
    QTest::addColumn<bool>("failWrite");
    QTest::newRow("cancelled while reading") << false;
    QTest::newRow("write fails") << true;
  }
  void aCancelledOrFailedImportChangesNothing() {
    QFETCH(bool, failWrite);
    auto fs = std::make_shared<norv::FaultInjectingFileSystem>();
    ctx_ = std::make_unique<testsupport::GuiContext>(testsupport::GuiContextOptions{.fs = fs});
    Product milk = makeProduct(QStringLiteral("Fresh Milk"), 6.5, 10);
    milk.barcode = QStringLiteral("111");
    stock({milk});
    Products* screen = show();
    QVERIFY(screen);
    const QString path = ctx_->folder() + QStringLiteral("/big.csv");
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // A lower-case comma-separated header in another column order, then one row changing the
      // milk and 3000 new ones, 3001 rows in all.
      f.write("barcode,name,price,category\n111,Fresh Milk,9,Dairy\n");
      for (int i = 0; i < 3000; ++i)
        f.write(QByteArray::number(50000 + i) + ",Item " + QByteArray::number(i) + ",2,Dry\n");
    }
    ctx_->dialogs().fileAnswers.push_back(path);
    bool planningShown = false;
    QString banner;
    bool open = false;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* dialog = qobject_cast<ImportDialog*>(&d);
      if (!dialog) return int(QDialog::Rejected);
      if (!failWrite) {
        // Stopped part-way: some rows read, not all.
        (void)QTest::qWaitFor([&] { return dialog->progress()->value() > 0; }, 5000);
        // Reading is shown in progress: not planned yet, with a maximum of 3001 rows.
        planningShown = !dialog->isPlanned() && dialog->progress()->maximum() == 3001;
        tap(dialog->cancelButton());
        return d.result();
      }
      (void)QTest::qWaitFor([&] { return dialog->isPlanned(); }, 10000);
      // The disk fails only once the plan is ready, so only the import's write fails.
      fs->failAlways(norv::FaultInjectingFileSystem::Op::Append, 28 /* ENOSPC */);
      tap(dialog->importButton());
      (void)QTest::qWaitFor([&] { return !d.findChildren<SnackBanner*>().isEmpty(); }, 5000);
      banner = bannerText(&d);
      open = d.isVisible() && d.result() != QDialog::Accepted;
      fs->clear();
      return int(QDialog::Rejected);
    });
    tap(screen->importButton());
    if (!failWrite) {
      QVERIFY(planningShown);
    } else {
      QVERIFY2(banner.startsWith(QStringLiteral("Import failed, nothing was changed: ")), qPrintable(banner));
      // The dialog stays open, showing the reason.
      QVERIFY(open);
    }
    // Lets any late completion run before the store is read.
    QCoreApplication::processEvents();
    const auto all = ctx_->data().products().getAllProducts();
    QCOMPARE(all.size(), std::size_t(1));
    // The milk keeps 6.5, not the file's 9, and neither Dairy nor Dry was created: the import is
    // all or nothing.
    QCOMPARE(all[0].price, 6.5);
    QVERIFY(ctx_->data().categories().getAllCategories().empty());
    QCOMPARE(screen->model()->rowCount(), 1);
  }

  void exportWritesAFileThatImportsUnchanged() {
    Category dairy(QStringLiteral("Dairy"));
    ctx_->await(ctx_->data().categories().saveCategory(dairy));
    tick();
    // A name with a comma, which must be quoted.
    Product milk = makeProduct(QStringLiteral("حليب, طازج"), 6.5, 10);
    milk.barcode = QStringLiteral("111");
    milk.category = dairy.id;
    tick();
    // A name with quotes, doubled inside a quoted field.
    Product rice = makeProduct(QStringLiteral("Rice \"Basmati\""), 20, 3);
    rice.barcode = QStringLiteral("222");
    // A tax of 0 is exported as 0; no value exports as an empty field.
    rice.tax = 0.0;
    stock({milk, rice});
    Products* screen = show();
    QVERIFY(screen);
    // Given without extension; the export adds ".csv".
    const QString path = ctx_->folder() + QStringLiteral("/out");
    ctx_->dialogs().fileAnswers.push_back(path);
    tap(screen->exportButton());
    QTRY_COMPARE(bannerText(window_.get()), QStringLiteral("Exported 2 products"));
    QFile f(path + QStringLiteral(".csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A byte order mark and a lower-case header, ending in CRLF.
    QVERIFY(
        bytes.startsWith("\xEF\xBB\xBF"
                         "barcode,name,category,unit,price,cost,tax,stock,alert,image\r\n"));
    // Cost 3.25 is half of 6.5, from makeProduct; alert 5 is the default; tax and image are empty.
    QVERIFY(bytes.contains(QString::fromUtf8("111,\"حليب, طازج\",Dairy,kg,6.5,3.25,,10,5,\r\n").toUtf8()));
    QVERIFY(bytes.contains("222,\"Rice \"\"Basmati\"\"\",,kg,20,10,0,3,5,\r\n"));

    ctx_->dialogs().fileAnswers.push_back(path + QStringLiteral(".csv"));
    QString summary;
    bool importable = true;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* dialog = qobject_cast<ImportDialog*>(&d);
      (void)QTest::qWaitFor([&] { return dialog->isPlanned(); }, 5000);
      summary = dialog->summary()->text();
      importable = dialog->importButton()->isEnabled();
      return int(QDialog::Rejected);
    });
    tap(screen->importButton());
    // Reading the exported file back finds both products as they are: nothing to add or change,
    // and Import is disabled.
    QCOMPARE(summary, QStringLiteral("2 rows read: 0 to add, 0 to change, 2 unchanged."));
    QVERIFY(!importable);
  }
};

QTEST_MAIN(TestProducts)
#include "products_test.moc"
