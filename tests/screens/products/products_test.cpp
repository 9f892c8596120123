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
#include <QtTest>

#include "components/common/colors.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/widgets/outlined_text_field.h"
#include "screens/products/add_product.h"
#include "screens/products/edit_product.h"
#include "screens/products/products.h"
#include "store/fault_file_system.h"
#include "support/gui_context.h"
#include "utils/clock.h"

namespace {

// Serves one PNG at /pic.png and 404 for every other path.
class PictureServer : public QTcpServer {
 public:
  PictureServer() {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    QBuffer buf(&png_);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          request_ += s->readAll();
          if (!request_.contains("\r\n\r\n")) return;
          const QByteArray path = request_.split(' ').value(1);
          request_.clear();
          ++requests;
          if (path == "/pic.png") {
            s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(png_.size()) + "\r\n\r\n" + png_);
          } else {
            s->write("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
          }
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    listen(QHostAddress::LocalHost);
  }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
  }
  int requests = 0;

 private:
  QByteArray png_;
  QByteArray request_;
};

Product makeProduct(const QString& name, double price, qint64 stock) {
  Product p(name, QString(), price, price / 2, QString(), stock, QString(), std::nullopt);
  return p;
}

void tap(QAbstractButton* b) {
  QVERIFY(b);
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center() + QPoint(0, b->height() > 50 ? 5 : 0));
}

// Chooses the item whose data is `value` as the user would.
void choose(QComboBox* box, const QString& value) {
  const int i = box->findData(value);
  QVERIFY(i >= 0);
  box->setCurrentIndex(i);
  Q_EMIT box->activated(i);
}

void type(OutlinedTextField* f, const QString& s) {
  f->lineEdit()->clear();
  QTest::keyClicks(f->lineEdit(), s);
}

// Presses the form's submit button and waits until the dialog closes (or a
// short while, when it is meant to stay open).
int submitAndWait(QDialog& d, ProductForm* form, int waitMs = 3000) {
  tap(form->submitButton());
  (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, waitMs);
  return d.result();
}

// Clicks the card in `row` of the grid as the user does.
void clickCard(QListView* view, int row) {
  QVERIFY(view && view->isVisible());
  const QRect card = view->visualRect(view->model()->index(row, 0));
  QVERIFY(!card.isEmpty());
  QVERIFY(view->viewport()->rect().contains(card.center()));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, card.center());
}

QString bannerText(QWidget* window) {
  const auto banners = window->findChildren<SnackBanner*>();
  return banners.isEmpty() ? QString() : banners.last()->message();
}

}  // namespace

class TestProducts : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> ctx_;
  std::unique_ptr<QWidget> window_;

  // A fresh store with the given products, stored in this order (each a
  // millisecond after the one before, so the store's order is known).
  void stock(const std::vector<Product>& products) {
    for (const Product& p : products) ctx_->await(ctx_->data().products().saveProduct(p));
  }
  Products* show() {
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 700);
    auto* layout = new QVBoxLayout(window_.get());
    auto* screen = new Products(ctx_->context(), window_.get());
    layout->addWidget(screen);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) return nullptr;
    return screen;
  }
  void tick() {
    static qint64 ms = QDateTime(QDate(2025, 3, 12), QTime(10, 30)).toMSecsSinceEpoch();
    ms += 1000;
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(ms));
  }

 private Q_SLOTS:
  void init() { ctx_ = std::make_unique<testsupport::GuiContext>(); }
  void cleanup() {
    window_.reset();
    ctx_.reset();
  }

  void emptyCatalogueShowsTheInvitationAndAddStillWorks() {
    Products* screen = show();
    QVERIFY(screen);
    QCOMPARE(screen->bodyState(), QStringLiteral("empty"));
    auto* empty = screen->findChild<QLabel*>(QStringLiteral("emptyText"));
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->text(), QStringLiteral("No products found. Add your first product!"));

    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      if (!form) return int(QDialog::Rejected);
      type(form->nameField(), QStringLiteral("Fresh Milk 1L"));
      type(form->priceField(), QStringLiteral("6.5"));
      return submitAndWait(d, form);
    });
    tap(screen->addButton());
    QCOMPARE(ctx_->dialogs().dialogTitles.value(0), QStringLiteral("Add New Product"));
    QCOMPARE(screen->bodyState(), QStringLiteral("grid"));
    QCOMPARE(screen->model()->rowCount(), 1);
    QCOMPARE(screen->model()->product(0).name, QStringLiteral("Fresh Milk 1L"));
    QTRY_COMPARE(bannerText(window_.get()), QStringLiteral("Product Added"));
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(1));
  }

  void cardTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownPrice");
    QTest::newRow("15 characters whole") << "Basmati Rice 5K" << 3.0 << "Basmati Rice 5K" << "3.00";
    QTest::newRow("16 characters cut") << "Basmati Rice 5Kg" << 12.5 << "Basmati Rice 5K..." << "12.50";
    QTest::newRow("price rounded") << "Tea" << 2.345 << "Tea" << "2.35";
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
    QCOMPARE(ProductCard::stockColour(p) == QColor(211, 47, 47), red);
    QCOMPARE(ProductCard::stockText(p), QStringLiteral("Stock: ") + QString::number(stock));
    // The painted card carries the colour in its stock line.
    QImage img(ProductCard::kSize, ProductCard::kSize, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    ProductCard::paint(painter, QRectF(0, 0, ProductCard::kSize, ProductCard::kSize), p,
                       ProductCard::Picture::Placeholder, QImage());
    painter.end();
    bool sawRed = false;
    for (int y = 140; y < ProductCard::kSize; ++y)
      for (int x = 0; x < 60; ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 110 && c.blue() < 110) sawRed = true;
      }
    QCOMPARE(sawRed, red);
  }

  void addPutsTheProductFirstAndTheNextVisitFollowsTheStore() {
    tick();
    Product a = makeProduct(QStringLiteral("Apples"), 4, 20);
    tick();
    Product b = makeProduct(QStringLiteral("Bread"), 3, 20);
    stock({a, b});
    Products* screen = show();
    QVERIFY(screen);
    QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(screen->model()->rowCount(), 2);
    QCOMPARE(screen->model()->product(0).name, QStringLiteral("Apples"));

    tick();
    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      type(form->nameField(), QStringLiteral("  Cheese  "));
      type(form->priceField(), QStringLiteral("9.75"));
      type(form->stockField(), QStringLiteral("12"));
      return submitAndWait(d, form);
    });
    tap(screen->addButton());
    QCOMPARE(screen->model()->rowCount(), 3);
    QCOMPARE(screen->model()->product(0).name, QStringLiteral("Cheese"));
    QCOMPARE(screen->model()->product(1).name, QStringLiteral("Apples"));

    // Built afresh: the store's order (creation order).
    Products* again = show();
    QVERIFY(again);
    QCOMPARE(again->model()->rowCount(), 3);
    QCOMPARE(again->model()->product(0).name, QStringLiteral("Apples"));
    QCOMPARE(again->model()->product(2).name, QStringLiteral("Cheese"));
    QCOMPARE(again->model()->product(2).stock, qint64(12));
    QCOMPARE(again->model()->product(2).weightUnit, QStringLiteral("pc"));
    QVERIFY(!again->model()->product(2).tax.has_value());
  }

  void formRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("taxType");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("empty form") << "" << "" << "default" << ""
                                << QStringList{"Please enter a product name", "Please enter a selling price"};
    QTest::newRow("custom tax without rate") << "Soap" << "2" << "custom" << ""
                                             << QStringList{"Please enter a tax rate"};
    QTest::newRow("no tax ignores the rate field") << "Soap" << "2" << "none" << "" << QStringList{};
    QTest::newRow("spaces pass the name check") << "   " << "2" << "default" << "" << QStringList{};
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
      unit = form->unitValue();
      type(form->nameField(), name);
      type(form->priceField(), price);
      choose(form->taxTypeBox(), taxType);
      if (!rate.isEmpty()) type(form->taxRateField(), rate);
      rateEnabled = form->taxRateField()->isEnabled();
      result = submitAndWait(d, form, messages.isEmpty() ? 3000 : 300);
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
    QTest::newRow("default tax") << "default" << "" << "7" << QVariant() << qint64(7);
    QTest::newRow("no tax") << "none" << "" << "7" << QVariant(0.0) << qint64(7);
    QTest::newRow("custom tax") << "custom" << "7.5" << "7" << QVariant(7.5) << qint64(7);
    QTest::newRow("fractional stock") << "default" << "" << "2.5" << QVariant() << qint64(0);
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
      type(form->nameField(), QStringLiteral(" Dates "));
      type(form->priceField(), QStringLiteral("15"));
      type(form->stockField(), stockText);
      type(form->barcodeField(), QStringLiteral(" 6291 "));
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
    QTest::newRow("own rate") << QVariant(5.0) << "custom" << "5.00";
    QTest::newRow("no tax") << QVariant(0.0) << "none" << "0.0";
    QTest::newRow("store rate") << QVariant() << "default" << "";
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
    EditProduct form(ctx_->context(), {dairy}, {}, p);
    QCOMPARE(form.nameField()->text(), QStringLiteral("Yoghurt"));
    QCOMPARE(form.priceField()->text(), QStringLiteral("3.00"));
    QCOMPARE(form.costField()->text(), QStringLiteral("1.50"));
    QCOMPARE(form.stockField()->text(), QStringLiteral("9"));
    QCOMPARE(form.barcodeField()->text(), QStringLiteral("123"));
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
    form.setProduct(p);
    QCOMPARE(form.categoryBox()->currentText(), QStringLiteral("Dairy"));
  }

  void editKeepsThePlaceAndTheFieldsTheFormDoesNotShow() {
    Category fruit(QStringLiteral("Fruit"));
    ctx_->await(ctx_->data().categories().saveCategory(fruit));
    tick();
    Product a = makeProduct(QStringLiteral("Apples"), 4, 20);
    a.brand = QStringLiteral("Orchard");
    a.weight = 1.5;
    a.minStockAlert = 12;
    a.isActive = false;
    a.isFavorite = true;
    a.usageCount = 321;
    a.additionalInfo.set(norv::Value(std::string("origin")), norv::Value(std::string("Oman")));
    a.category = QStringLiteral("gone-category");
    const QDateTime created = a.createdAt;
    tick();
    Product b = makeProduct(QStringLiteral("Bananas"), 2, 30);
    stock({a, b});
    tick();
    Products* screen = show();
    QVERIFY(screen);
    QCOMPARE(screen->categories().size(), std::size_t(1));
    int categoryIndex = 0;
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
    clickCard(screen->view(), 0);
    QCOMPARE(ctx_->dialogs().dialogTitles.value(0), QStringLiteral("Edit New Product"));
    QCOMPARE(categoryIndex, -1);
    QCOMPARE(screen->model()->product(0).name, QStringLiteral("Green Apples"));
    QCOMPARE(screen->model()->product(1).name, QStringLiteral("Bananas"));
    QTRY_COMPARE(bannerText(window_.get()), QStringLiteral("Product Updated"));

    const auto all = ctx_->data().products().getAllProducts();
    QCOMPARE(all.size(), std::size_t(2));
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
    QCOMPARE(s.category, QStringLiteral("gone-category"));
    QCOMPARE(s.createdAt.toMSecsSinceEpoch(), created.toMSecsSinceEpoch());
    QVERIFY(s.updatedAt > created);
  }

  void aFailingSaveKeepsTheDialogOpenWithTheReason() {
    auto fs = std::make_shared<norv::FaultInjectingFileSystem>();
    ctx_ = std::make_unique<testsupport::GuiContext>(testsupport::GuiContextOptions{.fs = fs});
    Products* screen = show();
    QVERIFY(screen);
    QString banner;
    bool stillOpen = false;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddProduct*>();
      type(form->nameField(), QStringLiteral("Rice"));
      type(form->priceField(), QStringLiteral("20"));
      fs->failAlways(norv::FaultInjectingFileSystem::Op::Append, 28 /* ENOSPC */);
      tap(form->submitButton());
      (void)QTest::qWaitFor([&] { return !d.findChildren<SnackBanner*>().isEmpty(); }, 5000);
      banner = bannerText(&d);
      stillOpen = d.isVisible() && d.result() != QDialog::Accepted;
      fs->clear();
      // A second try after the disk recovered goes through.
      return submitAndWait(d, form);
    });
    tap(screen->addButton());
    QVERIFY2(banner.startsWith(QStringLiteral("Product not saved: ")), qPrintable(banner));
    QVERIFY(banner.size() > QStringLiteral("Product not saved: ").size());
    QVERIFY(stillOpen);
    QCOMPARE(screen->model()->rowCount(), 1);
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(1));
  }

  void anUnreadableRecordIsLoggedAndTheListStaysEmpty() {
    // A text where a product map belongs: the catalogue cannot be read.
    ctx_->await(ctx_->data().boxes().products->put(norv::Key(std::string("broken")), norv::Value(std::string("x"))));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error loading products: .+")));
    Products* screen = show();
    QVERIFY(screen);
    QCOMPARE(screen->bodyState(), QStringLiteral("empty"));
    QVERIFY(screen->addButton()->isEnabled());
  }

  void cardsReadTheirProductsWhenShown() {
    std::vector<Product> many;
    for (int i = 0; i < 300; ++i) {
      tick();
      many.push_back(makeProduct(QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')), i, i));
    }
    stock(many);
    Products* screen = show();
    QVERIFY(screen);
    QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(screen->model()->rowCount(), 300);
    for (int i : {0, 150, 299}) {
      QCOMPARE(screen->model()->product(i).name, many[std::size_t(i)].name);
      QCOMPARE(screen->model()->index(i).data(ProductListModel::StockRole).toLongLong(), qint64(i));
    }
    // The last card scrolled into view is painted from its product.
    screen->view()->scrollToBottom();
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
      tap(form->cancelButton());
      return d.result();
    });
    tap(screen->addButton());
    QCOMPARE(screen->model()->rowCount(), 0);
    QCOMPARE(ctx_->data().products().getAllProducts().size(), std::size_t(0));
  }

  void cardPictures_data() {
    QTest::addColumn<QString>("path");  // on the local server; or a whole address
    QTest::addColumn<int>("state");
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
    p.imageUrl = path.startsWith(QLatin1Char('/')) ? server.url(path) : path;
    stock({p});
    Products* screen = show();
    QVERIFY(screen);
    QImage image;
    // The card asks for its picture when it is first painted.
    QTRY_VERIFY(screen->model()->picture(p.imageUrl, &image) != ProductCard::Picture::Loading);
    QCOMPARE(int(screen->model()->picture(p.imageUrl, &image)), state);
    QCOMPARE(image.isNull(), state != int(ProductCard::Picture::Shown));
    if (state == int(ProductCard::Picture::Shown)) {
      // The picture is painted in the card: the server's red shows on screen.
      const QImage shot = screen->view()->viewport()->grab().toImage();
      const QRect first = screen->view()->visualRect(screen->model()->index(0));
      const QColor c = shot.pixelColor(first.center().x(), first.top() + 50);
      QVERIFY2(c.red() > 150 && c.green() < 80, qPrintable(c.name()));
    }
    if (path.startsWith(QLatin1String("file:"))) QCOMPARE(server.requests, 0);
  }
};

QTEST_MAIN(TestProducts)
#include "products_test.moc"
