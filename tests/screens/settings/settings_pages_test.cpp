// The settings pages of the back office on the offscreen platform, over a
// store in a temporary folder: store details, categories, tax, invoice,
// pricing and print.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QMessageBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>

#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/widgets/outlined_text_field.h"
#include "components/widgets/switch.h"
#include "screens/settings/categories.h"
#include "db/app_data.h"
#include "receipt/escpos_reader.h"
#include "screens/settings/invoice_settings.h"
#include "screens/settings/price_discounts_settings.h"
#include "screens/settings/print_settings.h"
#include "screens/settings/scale_label_settings.h"
#include "screens/settings/save_feedback.h"
#include "screens/settings/store_settings.h"
#include "screens/settings/tax_settings.h"
#include "services/bluetooth.h"
#include "store/fault_file_system.h"
#include "support/gui_context.h"
#include "utils/clock.h"

namespace {

// Fails the test when the button is missing or disabled, so a greyed-out button is never clicked
// by mistake. A failing QVERIFY returns only from this helper, and the calling test carries on.
// The click lands at the centre, moved 5 px down on buttons taller than 50 px. For example, a 60
// px high button has a centre row of 29, so the click lands at y 34.
void tap(QAbstractButton* b) {
  QVERIFY(b);
  QVERIFY(b->isEnabled());
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center() + QPoint(0, b->height() > 50 ? 5 : 0));
}

// Selects all and deletes first, so the typed text replaces whatever the page filled in. Passing
// an empty string therefore leaves the field empty. The text goes in as key events, so the field
// reacts as it would to a person typing.
void type(OutlinedTextField* f, const QString& s) {
  f->lineEdit()->selectAll();
  f->lineEdit()->del();
  QTest::keyClicks(f->lineEdit(), s);
}

// Searches the whole top-level window rather than the page, because a page can show its banner
// outside its own widget tree. Takes the last banner found, which the tests read as the latest
// one. Returns nullptr when no banner has appeared yet.
SnackBanner* lastBanner(QWidget* w) {
  const auto banners = w->window()->findChildren<SnackBanner*>();
  return banners.isEmpty() ? nullptr : banners.last();
}
// Yields an empty string while no banner exists, so QTRY_COMPARE keeps polling until the expected
// text shows up or the timeout ends.
QString bannerText(QWidget* w) {
  SnackBanner* b = lastBanner(w);
  return b ? b->message() : QString();
}

}  // namespace

// Each test builds a fresh context over its own store and shows one settings page in a plain host
// window. Dialogs and message boxes are answered by callbacks queued on the context before the
// page opens them.
class TestSettingsPages : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> ctx_;
  // Owns the host window and so the page inside it. Replacing or resetting it destroys the page,
  // which the tests use to check what a later visit to the page shows.
  std::unique_ptr<QWidget> window_;

  // Builds a new top-level window 700 px high with the given width and puts the page in a vertical
  // layout. Calling it again destroys the previous window and page first. Returns nullptr when the
  // window is not exposed in time, so every caller checks the result with QVERIFY before using it.
  template <class Page>
  Page* show(int width = 1200) {
    window_ = std::make_unique<QWidget>();
    window_->resize(width, 700);
    auto* layout = new QVBoxLayout(window_.get());
    auto* page = new Page(ctx_->context(), window_.get());
    layout->addWidget(page);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) return nullptr;
    return page;
  }

 private Q_SLOTS:
  // Qt runs this before every test function and every data row, so no row sees categories,
  // settings or spooler jobs left behind by another.
  void init() { ctx_ = std::make_unique<testsupport::GuiContext>(); }
  // The window goes first, so the page is destroyed while the context it was built on still
  // exists.
  void cleanup() {
    window_.reset();
    ctx_.reset();
  }

  // Categories ------------------------------------------------------------

  void categoryColumnsFollowTheWindow_data() {
    // The rows sit on both sides of each width band. Up to 800 px gives 4 columns (600 gives 3),
    // 801 to 1200 gives 6, and from 1201 upward gives 8.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("1200") << 1200 << 6;
    QTest::newRow("1201") << 1201 << 8;
    QTest::newRow("801") << 801 << 6;
    QTest::newRow("800") << 800 << 4;
    QTest::newRow("600") << 600 << 3;
  }
  void categoryColumnsFollowTheWindow() {
    QFETCH(int, width);
    QFETCH(int, columns);
    // Checks the static width-to-columns rule alone, before any layout is involved.
    QCOMPARE(CategorySettings::columnsFor(width), columns);
    // Ten tiles are more than the widest row in the table holds, so for every row some tile falls
    // onto a second row.
    for (int i = 0; i < 10; ++i)
      ctx_->await(ctx_->data().categories().saveCategory(Category(QStringLiteral("C%1").arg(i))));
    // The page first opens wider than any row's width, so resizing to `width` is always a real
    // change that the page has to follow.
    auto* page = show<CategorySettings>(1300);
    QVERIFY(page);
    window_->resize(width, 700);
    // QTRY is needed because the column count changes only after the resize event has been
    // handled.
    QTRY_COMPARE(page->columns(), columns);
    // The tiles stand in that many columns: the first row holds `columns` tiles.
    const auto tiles = page->findChildren<QLabel*>(QStringLiteral("categoryTile"));
    QCOMPARE(tiles.size(), 10);
    QTRY_VERIFY(tiles[0]->isVisible());
    // The tile at index `columns` opens the second row. With 6 columns, tiles 0 to 5 share one y
    // and tile 6 sits lower.
    QTRY_COMPARE(tiles[columns]->y() > tiles[0]->y(), true);
    QCOMPARE(tiles[columns - 1]->y(), tiles[0]->y());
  }

  void addedCategoriesComeFirstUntilTheNextVisit() {
    // A fixed clock gives each category a known creation time. Here the old category comes first
    // and every later one a minute after the one before.
    Clock::setFixed(QDateTime(QDate(2025, 3, 1), QTime(8, 0)));
    ctx_->await(ctx_->data().categories().saveCategory(Category(QStringLiteral("Old"))));
    auto* page = show<CategorySettings>();
    QVERIFY(page);
    QCOMPARE(page->tileNames(), QStringList{QStringLiteral("Old")});
    // Starts at 1, so A is made one minute after Old and D four minutes after it.
    int minute = 1;
    for (const QString& name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}) {
      Clock::setFixed(QDateTime(QDate(2025, 3, 1), QTime(8, minute++)));
      // This callback plays the person in the Add dialog the page opens next. What it returns is
      // the result the dialog ends with.
      ctx_->dialogs().dialogAnswers.push_back([name](QDialog& d) {
        auto* form = d.findChild<AddCategory*>();
        // Rejecting when the form is missing ends the dialog instead of leaving the test waiting
        // on it.
        if (!form) return int(QDialog::Rejected);
        QTest::keyClicks(form->nameField()->lineEdit(), name);
        tap(form->addButton());
        (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 3000);
        return d.result();
      });
      tap(page->addButton());
    }
    // During this visit, each new category goes to the front: D, added last, is first, and the
    // older Old stays last.
    QCOMPARE(page->tileNames(), (QStringList{QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("B"),
                                             QStringLiteral("A"), QStringLiteral("Old")}));
    const auto stored = ctx_->data().categories().getAllCategories();
    QCOMPARE(stored.size(), std::size_t(5));
    // Categories made a minute apart get distinct ids.
    QVERIFY(stored[2].id != stored[3].id);
    // A fresh page lists the categories in stored order, oldest first, so the visit-only ordering
    // is gone.
    auto* again = show<CategorySettings>();
    QCOMPARE(again->tileNames(), (QStringList{QStringLiteral("Old"), QStringLiteral("A"), QStringLiteral("B"),
                                              QStringLiteral("C"), QStringLiteral("D")}));
  }

  void blankOrRepeatedCategoryNamesAreRefused_data() {
    // An empty `message` means the name is accepted. `stored` is then the trimmed name that is
    // expected in the store.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << ""
                           << "Please enter a category name"
                           << "";
    QTest::newRow("spaces") << "   "
                            << "Please enter a category name"
                            << "";
    QTest::newRow("same name") << "Dairy"
                               << "A category named \"Dairy\" already exists"
                               << "";
    // Leading and trailing spaces and letter case are ignored when names are compared. The message
    // names the stored spelling, not the typed one.
    QTest::newRow("other case, spaces") << " dAIRY "
                                        << "A category named \"Dairy\" already exists"
                                        << "";
    QTest::newRow("new, trimmed") << "  Bakery "
                                  << ""
                                  << "Bakery";
  }
  void blankOrRepeatedCategoryNamesAreRefused() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    // Dairy is in the store before the page opens, so the duplicate rows have something to collide
    // with.
    ctx_->await(ctx_->data().categories().saveCategory(Category(QStringLiteral("Dairy"))));
    auto* page = show<CategorySettings>();
    QVERIFY(page);
    QString shown;
    // The captured references stay valid because the callback runs during the tap below, while
    // this test function is still on the stack.
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddCategory*>();
      QTest::keyClicks(form->nameField()->lineEdit(), name);
      // Enter in the one field saves.
      QTest::keyClick(form->nameField()->lineEdit(), Qt::Key_Return);
      (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, message.isEmpty() ? 3000 : 300);
      // Read after the wait, so a refusal message has had time to be set.
      shown = form->message();
      return d.result();
    });
    tap(page->addButton());
    QCOMPARE(shown, message);
    const auto all = ctx_->data().categories().getAllCategories();
    // One category is added only when the name was accepted; otherwise Dairy is the only category.
    QCOMPARE(all.size(), std::size_t(message.isEmpty() ? 2 : 1));
    // Categories come in key order, which two made in one millisecond need
    // not follow: look the new one up by name.
    if (message.isEmpty())
      QVERIFY(std::any_of(all.begin(), all.end(), [&](const Category& c) { return c.name == stored; }));
    // The repository refuses them too, whoever asks.
    if (!message.isEmpty())
      QVERIFY_THROWS_EXCEPTION(CategoryNameRefused, ctx_->data().categories().saveCategory(Category(name)));
  }

  void aCategoryIsRenamedFromItsTile() {
    Clock::setFixed(QDateTime(QDate(2025, 3, 1), QTime(8, 0)));
    // Dairy is made a minute before Bakery, so it is the first tile and all[0] in the store.
    const Category dairy(QStringLiteral("Dairy"));
    ctx_->await(ctx_->data().categories().saveCategory(dairy));
    Clock::setFixed(QDateTime(QDate(2025, 3, 1), QTime(8, 1)));
    ctx_->await(ctx_->data().categories().saveCategory(Category(QStringLiteral("Bakery"))));
    auto* page = show<CategorySettings>();
    QVERIFY(page);
    QString refused;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddCategory*>();
      // "bakery" matches Bakery when case is ignored, so this first attempt has to be refused.
      type(form->nameField(), QStringLiteral("bakery"));
      tap(form->addButton());
      // Gives the refusal time to appear before its message is read.
      QTest::qWait(100);
      refused = form->message();
      // The field is cleared and retyped, and the second name is free, so the dialog can accept
      // it.
      type(form->nameField(), QStringLiteral("Dairy & Eggs"));
      tap(form->addButton());
      (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 3000);
      return d.result();
    });
    // Tile 0 is Dairy, following the stored order that a fresh visit shows.
    auto* tile = page->findChildren<QLabel*>(QStringLiteral("categoryTile")).value(0);
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
    // The dialog title shows that clicking a tile opens the edit dialog, not the add dialog. QTRY
    // waits until the click has run the dialog.
    QTRY_COMPARE(ctx_->dialogs().dialogTitles, QStringList{QStringLiteral("Edit Category")});
    QCOMPARE(refused, QStringLiteral("A category named \"Bakery\" already exists"));
    // The renamed category keeps its place ahead of Bakery.
    QCOMPARE(page->tileNames(), (QStringList{QStringLiteral("Dairy & Eggs"), QStringLiteral("Bakery")}));
    const auto all = ctx_->data().categories().getAllCategories();
    QCOMPARE(all.size(), std::size_t(2));
    // Renaming updates the existing record, so it keeps Dairy's id rather than creating a new
    // category.
    QCOMPARE(all[0].id, dairy.id);
    QCOMPARE(all[0].name, QStringLiteral("Dairy & Eggs"));
  }

  void removingACategoryAsksWhereItsProductsGo_data() {
    // Rows cover moving products, leaving them without a category, cancelling, and removing a
    // category that holds no products.
    QTest::addColumn<int>("products");
    QTest::addColumn<int>("target");  // index in the drop-down: 0 no category, 1 Bakery; -1 cancel
    QTest::newRow("to another category") << 2 << 1;
    QTest::newRow("to no category") << 1 << 0;
    QTest::newRow("cancelled") << 2 << -1;
    QTest::newRow("no products") << 0 << 0;
  }
  void removingACategoryAsksWhereItsProductsGo() {
    QFETCH(int, products);
    QFETCH(int, target);
    // Dairy is created a minute before Bakery, so Dairy is tile 0, which openEdit(0) opens below.
    Clock::setFixed(QDateTime(QDate(2025, 3, 1), QTime(8, 0)));
    const Category dairy(QStringLiteral("Dairy"));
    Clock::setFixed(QDateTime(QDate(2025, 3, 1), QTime(8, 1)));
    const Category bakery(QStringLiteral("Bakery"));
    ctx_->await(ctx_->data().categories().saveCategory(dairy));
    ctx_->await(ctx_->data().categories().saveCategory(bakery));
    std::vector<Product> stocked;
    // `products` items go into Dairy. With zero, Dairy holds nothing.
    for (int i = 0; i < products; ++i) {
      Product p(QStringLiteral("Milk %1").arg(i), QString(), 5, 2, dairy.id, 3, QString(), std::nullopt);
      stocked.push_back(p);
    }
    // Bread sits in Bakery as a control and is pushed last. The loops below stop one short of the
    // end so they skip it.
    Product other(QStringLiteral("Bread"), QString(), 2, 1, bakery.id, 3, QString(), std::nullopt);
    stocked.push_back(other);
    ctx_->await(ctx_->data().products().saveProducts(stocked));
    auto* page = show<CategorySettings>();
    QVERIFY(page);
    QString question;
    // With no products there is nothing to move. The page then asks a yes/no message box instead,
    // and this queued Yes confirms the removal.
    if (products == 0) ctx_->dialogs().messageAnswers.push_back(QMessageBox::Yes);
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddCategory*>();
      tap(form->removeButton());
      (void)QTest::qWaitFor([&] { return !d.isVisible(); }, target < 0 ? 200 : 3000);
      return d.result();
    });
    if (products > 0)
      ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
        // The question is read before the choice is made, so the cancelled row checks the wording
        // too.
        question = d.findChild<QLabel*>(QStringLiteral("question"))->text();
        if (target < 0) return int(QDialog::Rejected);
        auto* box = d.findChild<QComboBox*>(QStringLiteral("targetCategory"));
        // Index 0 is "no category" and index 1 is Bakery, matching the `target` column.
        box->setCurrentIndex(target);
        tap(d.findChild<QPushButton*>(QStringLiteral("moveButton")));
        return d.result();
      });
    // Opens Dairy's edit dialog directly. The checks below run right after this call, relying on
    // both dialogs having finished by then.
    page->openEdit(0);
    if (products > 0)
      QCOMPARE(question, products == 1 ? QStringLiteral("1 product is in \"Dairy\". Where should it go?")
                                       : QStringLiteral("2 products are in \"Dairy\". Where should they go?"));
    const auto cats = ctx_->data().categories().getAllCategories();
    // A cancelled move leaves both categories in place, and every Dairy product still points at
    // Dairy.
    if (target < 0) {
      QCOMPARE(cats.size(), std::size_t(2));
      for (std::size_t i = 0; i + 1 < stocked.size(); ++i)
        QCOMPARE(ctx_->data().products().getProduct(stocked[i].id)->category, dairy.id);
      return;
    }
    QCOMPARE(cats.size(), std::size_t(1));
    QCOMPARE(cats[0].id, bakery.id);
    QCOMPARE(page->tileNames(), QStringList{QStringLiteral("Bakery")});
    // Moved products point at Bakery's id, or at an empty string when "no category" was chosen.
    for (std::size_t i = 0; i + 1 < stocked.size(); ++i)
      QCOMPARE(ctx_->data().products().getProduct(stocked[i].id)->category, target == 1 ? bakery.id : QString());
    // Products in Bakery are not touched by removing Dairy.
    QCOMPARE(ctx_->data().products().getProduct(other.id)->category, bakery.id);
  }

  void aFailingCategorySaveKeepsTheDialogOpen() {
    // The context is rebuilt over a file system whose operations can be made to fail. This happens
    // before the page is shown, so the page saves through it.
    auto fs = std::make_shared<norv::FaultInjectingFileSystem>();
    ctx_ = std::make_unique<testsupport::GuiContext>(testsupport::GuiContextOptions{.fs = fs});
    auto* page = show<CategorySettings>();
    QVERIFY(page);
    QString shown;
    bool open = false;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddCategory*>();
      QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("Frozen"));
      // The failure is switched on only after typing, just before Add. From then on every append
      // fails until clear() is called.
      fs->failAlways(norv::FaultInjectingFileSystem::Op::Append, 28);
      tap(form->addButton());
      (void)QTest::qWaitFor([&] { return !d.findChildren<SnackBanner*>().isEmpty(); }, 5000);
      const auto b = d.findChildren<SnackBanner*>();
      shown = b.isEmpty() ? QString() : b.last()->message();
      // The dialog counts as open when it is still visible and has not been accepted.
      open = d.isVisible() && d.result() != QDialog::Accepted;
      // The faults are cleared before the callback ends, so the checks after the dialog read from
      // a working store.
      fs->clear();
      return int(QDialog::Rejected);
    });
    tap(page->addButton());
    // The prefix is followed by the error text. QVERIFY2 prints the whole message when the prefix
    // does not match.
    QVERIFY2(shown.startsWith(QStringLiteral("Category not saved: ")), qPrintable(shown));
    QVERIFY(open);
    QVERIFY(page->tileNames().isEmpty());
    // The failed save left nothing in the store and no tile on the page.
    QVERIFY(ctx_->data().categories().getAllCategories().empty());
  }

  // Store -----------------------------------------------------------------

  // Phone and e-mail are optional: left blank they keep what the store had
  // and are not named; what was typed and refused is named, as is a blank
  // name, which is required. Each row starts from a store with a name and,
  // where `storedPhone` is set, a phone.
  void storeSave_data() {
    // When `storedPhone` is non-empty, it is written before the page opens. The page must show it
    // in the phone field.
    QTest::addColumn<QString>("storedPhone");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QString>("phoneAfter");
    QTest::addColumn<QString>("emailAfter");
    QTest::newRow("phone and e-mail blank") << ""
                                            << "Corner Grocery"
                                            << ""
                                            << ""
                                            << "Store Settings Updated"
                                            << ""
                                            << "";
    QTest::newRow("only spaces") << ""
                                 << "Corner Grocery"
                                 << "   "
                                 << " "
                                 << "Store Settings Updated"
                                 << ""
                                 << "";
    // A blank phone keeps the stored one, while a valid e-mail is stored next to it.
    QTest::newRow("stored phone cleared") << "04 555 1234"
                                          << "Corner Grocery"
                                          << ""
                                          << "shop@corner.ae"
                                          << "Store Settings Updated"
                                          << "04 555 1234"
                                          << "shop@corner.ae";
    QTest::newRow("short phone typed") << ""
                                       << "Corner Grocery"
                                       << "12"
                                       << ""
                                       << "Not saved: Phone"
                                       << ""
                                       << "";
    QTest::newRow("bad e-mail typed") << "04 555 1234"
                                      << "Corner Grocery"
                                      << ""
                                      << "shop@"
                                      << "Not saved: Email"
                                      << "04 555 1234"
                                      << "";
    QTest::newRow("name blank") << ""
                                << ""
                                << ""
                                << ""
                                << "Not saved: Store Name"
                                << ""
                                << "";
    // Refused fields are named in field order: name, phone, e-mail.
    QTest::newRow("all refused") << ""
                                 << " "
                                 << "+1"
                                 << "a@b"
                                 << "Not saved: Store Name, Phone, Email"
                                 << ""
                                 << "";
  }
  void storeSave() {
    QFETCH(QString, storedPhone);
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, email);
    QFETCH(QString, banner);
    QFETCH(QString, phoneAfter);
    QFETCH(QString, emailAfter);
    StoreConfigs& store = ctx_->data().storeConfigs();
    // The name setter reports success. "Old Name" lets a refused blank name be told apart from an
    // empty one.
    QVERIFY(store.storeName(QStringLiteral("Old Name")));
    if (!storedPhone.isEmpty()) QVERIFY(store.storePhone(storedPhone));
    auto* page = show<StoreSettings>();
    QVERIFY(page);
    // The page fills the phone field from the store, and it is empty when nothing was stored.
    QCOMPARE(page->phoneField()->text(), storedPhone);
    type(page->nameField(), name);
    type(page->phoneField(), phone);
    type(page->emailField(), email);
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), banner);
    const bool allStored = banner == QLatin1String("Store Settings Updated");
    // That colour marks every banner except full success, including those that refuse only some
    // fields.
    QCOMPARE(lastBanner(page)->colour() == QColor(186, 26, 26), !allStored);
    // A blank or all-space name leaves the old name stored. Accepted rows type a name without
    // spaces, so the typed text is compared unchanged.
    QCOMPARE(store.storeName(), name.trimmed().isEmpty() ? QStringLiteral("Old Name") : name);
    QCOMPARE(store.storePhone(), phoneAfter);
    QCOMPARE(store.storeEmail(), emailAfter);
  }

  // Scale labels ----------------------------------------------------------

  // The page starts from the default layout; a preset fills the fields and
  // is stored only with Save; refused fields are named and not stored.
  void scaleLabelSave_data() {
    // The combo index is `preset + 1`, so combo item 0 is not a preset. That matches -1 meaning
    // that none is chosen.
    QTest::addColumn<int>("preset");  // -1: none chosen
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("itemDigits");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QString>("weightAfter");
    QTest::addColumn<QString>("priceAfter");
    QTest::addColumn<qint64>("itemDigitsAfter");
    // Preset 2 fills in split weight and price ranges with 5 item digits, and all of them are
    // stored by Save.
    QTest::newRow("split preset") << 2 << ""
                                  << ""
                                  << ""
                                  << "Scale Label Settings Updated"
                                  << "20-24"
                                  << "25-29" << qint64(5);
    QTest::newRow("typed") << -1 << "21"
                           << "22, 28"
                           << "6"
                           << "Scale Label Settings Updated"
                           << "21"
                           << "22, 28" << qint64(6);
    // 25 falls inside 20-29, so a prefix claimed by both kinds refuses both fields. The stored
    // weight stays at the default and the price stays empty.
    QTest::newRow("prefix of both kinds") << -1 << "20-29"
                                          << "25"
                                          << "5"
                                          << "Not saved: Weight Prefixes, Price Prefixes"
                                          << "20-29"
                                          << "" << qint64(5);
    // "2x" is refused and the default weight range stays stored, while the valid 4 item digits are
    // still stored.
    QTest::newRow("not a prefix") << -1 << "2x"
                                  << ""
                                  << "4"
                                  << "Not saved: Weight Prefixes"
                                  << "20-29"
                                  << "" << qint64(4);
    // 7 item digits are refused, so the default of 5 stays stored.
    QTest::newRow("item code too long") << -1 << "20-29"
                                        << ""
                                        << "7"
                                        << "Not saved: Item Code Digits"
                                        << "20-29"
                                        << "" << qint64(5);
  }
  void scaleLabelSave() {
    QFETCH(int, preset);
    QFETCH(QString, weight);
    QFETCH(QString, price);
    QFETCH(QString, itemDigits);
    QFETCH(QString, banner);
    QFETCH(QString, weightAfter);
    QFETCH(QString, priceAfter);
    QFETCH(qint64, itemDigitsAfter);
    auto* page = show<ScaleLabelSettings>();
    QVERIFY(page);
    // A fresh store starts with the 20-29 weight range and 5 item digits.
    QCOMPARE(page->weightPrefixesField()->text(), QStringLiteral("20-29"));
    QCOMPARE(page->itemDigitsField()->text(), QStringLiteral("5"));
    if (preset >= 0) {
      page->presetBox()->setCurrentIndex(preset + 1);
      // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
      // emits it to act like a pick.
      Q_EMIT page->presetBox()->activated(preset + 1);
      QCOMPARE(ctx_->data().scaleLabelConfigs().scalePricePrefixes(), QString());  // not stored yet
    } else {
      type(page->weightPrefixesField(), weight);
      type(page->pricePrefixesField(), price);
      type(page->itemDigitsField(), itemDigits);
    }
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), banner);
    const ScaleLabelConfigs& scale = ctx_->data().scaleLabelConfigs();
    QCOMPARE(scale.scaleWeightPrefixes(), weightAfter);
    QCOMPARE(scale.scalePricePrefixes(), priceAfter);
    QCOMPARE(scale.scaleItemDigits(), itemDigitsAfter);
  }

  // Tax -------------------------------------------------------------------

  void taxPageStartsFromTheSettings() {
    auto* page = show<TaxSettings>();
    QVERIFY(page);
    // A store with no saved tax settings shows a rate of 5.0, the VAT and TRN labels, and the
    // exclusive method.
    QCOMPARE(page->rateField()->text(), QStringLiteral("5.0"));
    QCOMPARE(page->labelField()->text(), QStringLiteral("VAT"));
    QCOMPARE(page->numberLabelField()->text(), QStringLiteral("TRN"));
    QCOMPARE(page->methodButtons()->value(), QStringLiteral("exclusive"));
    // A store that never saved the switch has always been charged tax: the
    // switch shows it on.
    QVERIFY(page->enabledSwitch()->isChecked());
    QVERIFY(page->rateField()->isEnabled());
    QVERIFY(page->methodButtons()->button(QStringLiteral("inclusive"))->isEnabled());
    // Switched off: the four fields and the method buttons are greyed out.
    tap(page->enabledSwitch());
    QVERIFY(!page->rateField()->isEnabled());
    QVERIFY(!page->methodButtons()->button(QStringLiteral("inclusive"))->isEnabled());
    // rateText keeps the digits a rate needs but always shows at least one decimal: 7.25 stays
    // "7.25", and 100 becomes "100.0".
    QCOMPARE(TaxSettings::rateText(7.25), QStringLiteral("7.25"));
    QCOMPARE(TaxSettings::rateText(100), QStringLiteral("100.0"));
  }

  void taxSave_data() {
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<double>("storedRate");
    QTest::addColumn<QString>("storedLabel");
    QTest::newRow("all stored") << "7.5"
                                << "GST"
                                << "Tax Settings Updated" << 7.5 << "GST";
    // A refused rate keeps 5.0 stored while the valid label GST is stored.
    QTest::newRow("rate refused") << "150"
                                  << "GST"
                                  << "Not saved: Tax Rate" << 5.0 << "GST";
    QTest::newRow("two refused") << "-1"
                                 << "   "
                                 << "Not saved: Tax Rate, Tax Label" << 5.0 << "VAT";
    // A rate that is not a number stops the whole save: even the valid label stays VAT.
    QTest::newRow("not a number") << "abc"
                                  << "GST"
                                  << "Not saved: Tax Rate (not a number)" << 5.0 << "VAT";
  }
  void taxSave() {
    QFETCH(QString, rate);
    QFETCH(QString, label);
    QFETCH(QString, banner);
    QFETCH(double, storedRate);
    QFETCH(QString, storedLabel);
    auto* page = show<TaxSettings>();
    QVERIFY(page);
    // With nothing saved, the switch starts on.
    QVERIFY(page->enabledSwitch()->isChecked());
    type(page->rateField(), rate);
    type(page->labelField(), label);
    // Inclusive is picked on every row. It is stored only when the save is not stopped.
    tap(page->methodButtons()->button(QStringLiteral("inclusive")));
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), banner);
    const TaxConfigs& tax = ctx_->data().taxConfigs();
    QCOMPARE(tax.defaultTaxRate(), storedRate);
    QCOMPARE(tax.taxLabel(), storedLabel);
    // Only the not-a-number row writes nothing. taxEnabled() then still reads false, even though
    // the page showed the switch on.
    const bool saved = !banner.contains(QLatin1String("not a number"));
    QCOMPARE(tax.taxEnabled(), saved);
    QCOMPARE(tax.taxCalculationMethod(), saved ? QStringLiteral("inclusive") : QStringLiteral("exclusive"));
    QCOMPARE(lastBanner(page)->colour() == QColor(186, 26, 26), banner != QLatin1String("Tax Settings Updated"));
  }

  void taxSwitchedOffStoresTheOtherValuesUnchanged() {
    // The switch is stored on and the rate 7.0 before the page opens, so switching off is a real
    // change.
    ctx_->data().taxConfigs().taxEnabled(true);
    ctx_->data().taxConfigs().defaultTaxRate(7.0);
    auto* page = show<TaxSettings>();
    QVERIFY(page);
    QVERIFY(page->rateField()->isEnabled());
    tap(page->enabledSwitch());
    QVERIFY(!page->rateField()->isEnabled());
    // Saving with the switch off still succeeds even though the rate field is disabled.
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), QStringLiteral("Tax Settings Updated"));
    QCOMPARE(ctx_->data().taxConfigs().taxEnabled(), false);
    QCOMPARE(ctx_->data().taxConfigs().chargesTax(), false);  // the till now charges none
    // The rate that was kept while tax was off is still 7.0 when tax is switched back on.
    QCOMPARE(ctx_->data().taxConfigs().defaultTaxRate(), 7.0);
  }

  // Invoice ---------------------------------------------------------------

  void invoiceSave() {
    ctx_->data().invoiceConfigs().generateNextInvoiceNumber();  // INV-1000 issued
    auto* page = show<InvoiceSettings>();
    QVERIFY(page);
    // The current field shows the next number to be issued, one past the last, and cannot be
    // edited.
    QCOMPARE(page->currentField()->text(), QStringLiteral("INV-1001"));
    QVERIFY(!page->currentField()->isEnabled());
    QCOMPARE(page->startField()->text(), QStringLiteral("1000"));
    QVERIFY(page->showDateSwitch()->isChecked());
    QVERIFY(!page->showQrSwitch()->isChecked());
    // The prefix is stored trimmed and in upper case: " inv/ " becomes "INV/".
    type(page->prefixField(), QStringLiteral(" inv/ "));
    tap(page->showQrSwitch());
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), QStringLiteral("Invoice Settings Updated"));
    QCOMPARE(ctx_->data().invoiceConfigs().invoicePrefix(), QStringLiteral("INV/"));
    QVERIFY(ctx_->data().invoiceConfigs().showQrCode());
    // The current number keeps the text it had when the page was shown.
    QCOMPARE(page->currentField()->text(), QStringLiteral("INV-1001"));

    // A start number of 0 is refused and named; the other values are stored.
    type(page->startField(), QStringLiteral("0"));
    type(page->titleField(), QStringLiteral("tax invoice"));
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), QStringLiteral("Not saved: Start Number"));
    QCOMPARE(ctx_->data().invoiceConfigs().invoiceStartNumber(), qint64(1000));
    // The title is stored in upper case even while another field is refused.
    QCOMPARE(ctx_->data().invoiceConfigs().invoiceTitle(), QStringLiteral("TAX INVOICE"));

    // Not a whole number: nothing of the page is stored.
    type(page->startField(), QStringLiteral("12.5"));
    type(page->titleField(), QStringLiteral("receipt"));
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), QStringLiteral("Not saved: Start Number (not a whole number)"));
    // The title typed with 12.5 is not stored, so the earlier upper-case title remains.
    QCOMPARE(ctx_->data().invoiceConfigs().invoiceTitle(), QStringLiteral("TAX INVOICE"));
  }

  void invoicePageSetsTheCreditNoteSeries() {
    ctx_->data().invoiceConfigs().drawNextReturnNumber();  // RET-0001 issued
    auto* page = show<InvoiceSettings>();
    QVERIFY(page);
    // The return series starts with the RET- prefix and a start of 1, and one number has already
    // been drawn.
    QCOMPARE(page->returnPrefixField()->text(), QStringLiteral("RET-"));
    QCOMPARE(page->returnStartField()->text(), QStringLiteral("1"));
    // The next return number is shown with four digits, 2 becoming "0002".
    QCOMPARE(page->returnCurrentField()->text(), QStringLiteral("RET-0002"));
    QVERIFY(!page->returnCurrentField()->isEnabled());

    type(page->returnPrefixField(), QStringLiteral(" cn/ "));
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), QStringLiteral("Invoice Settings Updated"));
    // " cn/ " is trimmed and upper-cased, as the invoice prefix is.
    QCOMPARE(ctx_->data().invoiceConfigs().returnPrefix(), QStringLiteral("CN/"));
    // The counter survives the prefix change: the next return number keeps 0002 and takes the new
    // prefix.
    QCOMPARE(ctx_->data().invoiceConfigs().getCurrentReturnNumber(), QStringLiteral("CN/0002"));

    // An empty prefix or a start number of 0 is refused and named, the
    // invoice's own values being stored all the same.
    type(page->returnPrefixField(), QString());
    type(page->returnStartField(), QStringLiteral("0"));
    type(page->titleField(), QStringLiteral("tax invoice"));
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), QStringLiteral("Not saved: Return Prefix, Return Start Number"));
    QCOMPARE(ctx_->data().invoiceConfigs().returnPrefix(), QStringLiteral("CN/"));
    // The refused start of 0 leaves the stored start at 1.
    QCOMPARE(ctx_->data().invoiceConfigs().returnStartNumber(), qint64(1));
    QCOMPARE(ctx_->data().invoiceConfigs().invoiceTitle(), QStringLiteral("TAX INVOICE"));

    // Not a whole number: nothing of the page is stored.
    type(page->returnStartField(), QStringLiteral("x"));
    type(page->titleField(), QStringLiteral("receipt"));
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), QStringLiteral("Not saved: Return Start Number (not a whole number)"));
    // Only the title typed alongside "x" is checked: it is not stored, so the earlier title
    // remains.
    QCOMPARE(ctx_->data().invoiceConfigs().invoiceTitle(), QStringLiteral("TAX INVOICE"));
  }

  // Pricing ---------------------------------------------------------------

  void pricingSwitchesAreStored() {
    auto* page = show<PriceDiscountsSettings>();
    QVERIFY(page);
    // By default manual price change is off and both kinds of discount are on.
    QVERIFY(!page->manualPriceSwitch()->isChecked());
    QVERIFY(page->productDiscountSwitch()->isChecked());
    QVERIFY(page->invoiceDiscountSwitch()->isChecked());
    // Two switches are flipped and one is left alone, so the check covers both stored values and a
    // kept one.
    tap(page->manualPriceSwitch());
    tap(page->invoiceDiscountSwitch());
    tap(page->saveButton());
    QTRY_COMPARE(bannerText(page), QStringLiteral("Pricing Settings Updated"));
    const PriceDiscountConfigs& price = ctx_->data().priceDiscountConfigs();
    QVERIFY(price.allowManualPriceChange());
    QVERIFY(price.enableProductLevelDiscounts());
    QVERIFY(!price.enableInvoiceLevelDiscounts());
    // A new page reads the switches back from the store rather than from the earlier page.
    auto* again = show<PriceDiscountsSettings>();
    QVERIFY(again->manualPriceSwitch()->isChecked());
    QVERIFY(!again->invoiceDiscountSwitch()->isChecked());
  }

  void aFailedWriteIsReportedNotCelebrated() {
    auto fs = std::make_shared<norv::FaultInjectingFileSystem>();
    // As in the category case, the context is rebuilt over a file system whose operations can be
    // made to fail, before the page is built.
    ctx_ = std::make_unique<testsupport::GuiContext>(testsupport::GuiContextOptions{.fs = fs});
    auto* page = show<PriceDiscountsSettings>();
    QVERIFY(page);
    tap(page->manualPriceSwitch());
    // The toggle happens before the failure is switched on, so only the save's writes fail.
    fs->failAlways(norv::FaultInjectingFileSystem::Op::Append, 28 /* ENOSPC */);
    tap(page->saveButton());
    QTRY_VERIFY(bannerText(page).startsWith(QStringLiteral("Not saved: ")));
    // The banner names the setting whose write failed.
    QVERIFY(bannerText(page).contains(QStringLiteral("Allow Manual Price Change")));
    fs->clear();
    // Once the faults are cleared, the store still holds the old value, so the failed write
    // changed nothing.
    QVERIFY(!ctx_->data().priceDiscountConfigs().allowManualPriceChange());
  }

  // Print -----------------------------------------------------------------

  void printPageFirstVisit() {
    auto* page = show<PrintSettings>();
    QVERIFY(page);
    // Paper defaults to 80mm, and the printer list stays hidden until a scan finds something.
    QCOMPARE(page->paperButtons()->value(), QStringLiteral("80mm"));
    QCOMPARE(page->scanButton()->text(), QStringLiteral("Scan Printers"));
    QVERIFY(!page->printersSection()->isVisible());
    // A build without Bluetooth says so under the search; one with it has
    // no such line.
    if (BluetoothSearch::inBuild()) {
      QVERIFY(!page->bluetoothNote());
      QVERIFY(!page->findChild<QLabel*>(QStringLiteral("bluetoothNote")));
    } else {
      QVERIFY(page->bluetoothNote());
      QCOMPARE(page->bluetoothNote()->text(), QStringLiteral("Bluetooth is not available in this build"));
      QVERIFY(page->bluetoothNote()->isVisible());
    }
  }

  void paperSizeIsStored() {
    auto* page = show<PrintSettings>();
    QVERIFY(page);
    // The paper size is stored on tap, with no Save button. QTRY waits for the write.
    tap(page->paperButtons()->button(QStringLiteral("58mm")));
    QTRY_COMPARE(ctx_->data().printConfigs().paperSize(), QStringLiteral("58mm"));
    auto* again = show<PrintSettings>();
    QCOMPARE(again->paperButtons()->value(), QStringLiteral("58mm"));
  }

  void drawerSwitchIsStored() {
    auto* page = show<PrintSettings>();
    QVERIFY(page);
    QVERIFY(page->drawerSwitch()->isChecked());  // on by default
    tap(page->drawerSwitch());
    // The drawer setting is stored by the tap itself and can be read straight after it.
    QCOMPARE(ctx_->data().printConfigs().openCashDrawer(), false);
    auto* again = show<PrintSettings>();
    QVERIFY(!again->drawerSwitch()->isChecked());
  }

  // "Test print" and "Open drawer" go to the default printer and say what
  // happened; the test receipt never opens the drawer.
  void testPrintAndOpenDrawerSayWhatHappened_data() {
    // `drawerButton` picks "Open drawer" over "Test print". `printer` says whether a default
    // printer is stored before the page opens.
    QTest::addColumn<bool>("drawerButton");
    QTest::addColumn<bool>("printer");
    QTest::addColumn<QString>("status");
    QTest::newRow("test print") << false << true << QStringLiteral("Test receipt sent to the printer");
    QTest::newRow("test print, no printer") << false << false << QStringLiteral("Not printed: No printer found");
    QTest::newRow("open drawer") << true << true << QStringLiteral("Drawer pulse sent");
    QTest::newRow("open drawer, no printer") << true << false << QStringLiteral("Not printed: No printer found");
  }
  void testPrintAndOpenDrawerSayWhatHappened() {
    QFETCH(bool, drawerButton);
    QFETCH(bool, printer);
    QFETCH(QString, status);
    // The store name mixes a non-Latin script with Latin text. The receipt check below expects
    // exactly one raster element on the test receipt.
    QVERIFY(ctx_->data().storeConfigs().storeName(QString::fromUtf8("\u0628\u0642\u0627\u0644\u0629 Velmora")));
    if (printer) {
      // The default printer is stored as USB, with its name as the address.
      ctx_->await(ctx_->data().print().saveDefaultPrinter(QStringLiteral("Receipt_Printer"), QStringLiteral("USB"),
                                                          QStringLiteral("Receipt_Printer")));
    }
    auto* page = show<PrintSettings>();
    QVERIFY(page);
    tap(drawerButton ? page->openDrawerButton() : page->testPrintButton());
    QTRY_COMPARE(page->statusLabel()->text(), status);
    // The spooler's jobs are read under its mutex. The lock holds to the end of the function.
    QMutexLocker lock(&ctx_->spooler().mutex);
    // Without a default printer, nothing reaches the spooler, and the page reports it in the
    // status line.
    QCOMPARE(ctx_->spooler().jobs.size(), printer ? 1 : 0);
    if (!printer) return;
    // Each job is a pair, and its second member holds the raw bytes sent to the printer.
    const QByteArray bytes = ctx_->spooler().jobs[0].second;
    if (drawerButton) {
      // The drawer button sends exactly these five bytes and nothing else.
      QCOMPARE(bytes, QByteArray("\x1bp\x00\x19\xfa", 5));
      return;
    }
    // The bytes are parsed as ESC/POS. When `ok` is false, `error` says why, and QVERIFY2 prints
    // it.
    const escpos::Reading paper = escpos::read(bytes);
    QVERIFY2(paper.ok, qPrintable(paper.error));
    QVERIFY(paper.textLines().contains(QStringLiteral("TEST PRINT")));
    // The test receipt holds no drawer command.
    QVERIFY(paper.ofKind(escpos::Element::Kind::drawer).isEmpty());
    QCOMPARE(paper.ofKind(escpos::Element::Kind::raster).size(), 1);  // the Arabic store name
  }

  void scanListsTheSpoolerQueuesAndTheChoiceIsTicked() {
    {
      // The queues are set inside a block, so the mutex is released before the page scans and
      // reads them.
      QMutexLocker lock(&ctx_->spooler().mutex);
      ctx_->spooler().queues = {QStringLiteral("Receipt_Printer"), QStringLiteral("Kitchen_Printer")};
    }
    auto* page = show<PrintSettings>();
    QVERIFY(page);
    // The tester checks the model's signals and data on every later change and reports faults
    // through QtTest.
    QAbstractItemModelTester tester(page->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    tap(page->scanButton());
    // The scanning state and the button label change as soon as the tap happens, before any
    // results arrive.
    QVERIFY(page->isScanning());
    QCOMPARE(page->scanButton()->text(), QStringLiteral("Stop Scanning"));
    // Waits up to 5 s for both spooler queues to be listed.
    QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 2, 5000);
    QVERIFY(page->printersSection()->isVisible());
    QCOMPARE(page->model()->index(0).data().toString(), QStringLiteral("Receipt_Printer"));
    // No row is ticked because nothing is stored as the default printer yet.
    QVERIFY(!page->model()->isDefault(0) && !page->model()->isDefault(1));

    QListView* list = page->printerList();
    // The click lands at the centre of row 1 in viewport coordinates, where the list view receives
    // mouse events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(page->model()->index(1)).center());
    // The tick moves at once, while the banner below confirms the write to the store.
    QVERIFY(page->model()->isDefault(1));
    QTRY_COMPARE(bannerText(page), QStringLiteral("Printer saved"));
    auto stored = ctx_->data().print().getDefaultPrinter();
    QVERIFY(stored);
    QCOMPARE(stored->name, QStringLiteral("Kitchen_Printer"));
    // A spooler queue is stored as a USB printer whose address is its name.
    QCOMPARE(stored->connectionType, QStringLiteral("USB"));
    QCOMPARE(stored->address, QStringLiteral("Kitchen_Printer"));

    // Changed elsewhere: the tick follows the stored record.
    ctx_->data().print().saveDefaultPrinter(QStringLiteral("Receipt_Printer"), QStringLiteral("USB"),
                                            QStringLiteral("Receipt_Printer"));
    // QTRY waits for the model to follow the stored record, and the tick moves back to row 0.
    QTRY_VERIFY(page->model()->isDefault(0));
    QVERIFY(!page->model()->isDefault(1));

    tap(page->scanButton());
    QVERIFY(!page->isScanning());
    QCOMPARE(page->scanButton()->text(), QStringLiteral("Scan Printers"));
    // Stopping the scan keeps the last list and ends discovery in the printers service.
    QCOMPARE(page->model()->rowCount(), 2);  // the last list stays
    QVERIFY(!ctx_->printers().isDiscovering());
  }

  void leavingWhileScanningStopsTheSearch() {
    auto* page = show<PrintSettings>();
    QVERIFY(page);
    tap(page->scanButton());
    QVERIFY(ctx_->printers().isDiscovering());
    // Destroying the window destroys the page, and that alone has to stop discovery.
    window_.reset();
    QVERIFY(!ctx_->printers().isDiscovering());
    auto* again = show<PrintSettings>();
    QCOMPARE(again->scanButton()->text(), QStringLiteral("Scan Printers"));
    // A later visit starts idle with an empty list, with nothing carried over from the earlier
    // scan.
    QCOMPARE(again->model()->rowCount(), 0);
  }

  void aPrinterWithoutNameIsUnknown() {
    auto* page = show<PrintSettings>();
    QVERIFY(page);
    // The device has no name, only an address and a Bluetooth LE kind.
    PrinterDevice nameless;
    nameless.address = QStringLiteral("AA:BB:CC:DD:EE:FF");
    nameless.kind = ConnectionKind::BluetoothLe;
    page->model()->setPrinters({nameless});
    // The list shows "Unknown Printer" for a device without a name.
    QCOMPARE(page->model()->index(0).data().toString(), QStringLiteral("Unknown Printer"));
    // Choosing it is refused at once: the banner is read without waiting, and no default printer
    // is stored.
    page->choose(0);
    QCOMPARE(bannerText(page), QStringLiteral("Unknown printer"));
    QVERIFY(!ctx_->data().print().getDefaultPrinter());
  }
};

// Creates the application and runs every private slot, each data-driven test once per row, with
// init before and cleanup after each run.
QTEST_MAIN(TestSettingsPages)
#include "settings_pages_test.moc"
