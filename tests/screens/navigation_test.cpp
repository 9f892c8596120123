// The root window on the offscreen platform, over the application context of
// a test store: splash, main page sections, settings entries and the store
// form.
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <QtTest>

#include "components/common/labelled_icon_button.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/widgets/outlined_text_field.h"
#include "configs/store_configs.h"
#include "components/common/colors.h"
#include "screens/main/startup.h"
#include "store/fault_file_system.h"
#include "support/gui_context.h"
#include "screens/billing/bill_items.h"
#include "screens/billing/billing.h"
#include "screens/billing/comps/customer.h"
#include "screens/billing/comps/summary.h"
#include "screens/customers/index.h"
#include "screens/products/products.h"
#include "screens/main/index_page.h"
#include "screens/main/main_window.h"
#include "screens/main/splash.h"
#include "screens/reports/reports.h"
#include "screens/sales/index.h"
#include "screens/settings/settings.h"
#include "screens/settings/store_settings.h"

namespace {

// Fails the check instead of clicking nothing when the lookup gave null or the button is hidden; a
// failed QVERIFY returns from this helper only, so the calling test goes on and its next checks
// report the effect.
void tap(QAbstractButton* button) {
  QVERIFY(button);
  QVERIFY(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Section buttons carry the object name "section:" plus their label, so a label with no button
// gives null, which tap then reports.
LabelledIconButton* sectionButton(QWidget* root, const QString& label) {
  return root->findChild<LabelledIconButton*>(QStringLiteral("section:") + label);
}

// An entry of the settings page shown now.
SettingsMenuEntry* settingsEntry(IndexPage* page, const QString& name) {
  // Null when the current screen is not the settings page, so a tap on an entry fails as a check
  // instead of dereferencing null.
  auto* settings = qobject_cast<SettingsPage*>(page->currentScreen());
  return settings ? settings->findChild<SettingsMenuEntry*>(QStringLiteral("settingsEntry:") + name) : nullptr;
}

// The selected buttons on screen, by label (a screen just left may linger
// hidden until its deferred deletion).
QStringList selectedSections(QWidget* root) {
  // Hidden buttons are skipped so that a screen waiting for deferred deletion cannot add a second
  // selection to the list.
  QStringList out;
  for (auto* b : root->findChildren<LabelledIconButton*>())
    if (b->isVisible() && b->isSelected()) out << b->label();
  return out;
}
// The same filter as above, for settings entries, listed by their text.
QStringList selectedEntries(QWidget* root) {
  QStringList out;
  for (auto* b : root->findChildren<SettingsMenuEntry*>())
    if (b->isVisible() && b->isSelected()) out << b->text();
  return out;
}

}  // namespace

// Every test but the splash and slow-disk ones works on one window and one store context, both
// kept for the whole run; test functions run in the order written, so each starts on whatever
// section and data the one before left, which is why several tap a different section first.
class TestNavigation : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> store_;
  // Built lazily by index() over the shared context and reset only at the end of the run.
  std::unique_ptr<MainWindow> app_;

  // The main page, past the splash.
  IndexPage* index() {
    if (!app_) {
      // Goes through the program's own start-up step; the wait on indexPage covers the splash,
      // which gives way after about two seconds, with 5000 ms as the limit.
      app_ = startup::showMainWindow(store_->context());
      if (!QTest::qWaitForWindowExposed(app_.get())) return nullptr;
      // A null return makes the caller's QVERIFY(page) fail instead of the test touching a missing
      // page.
      if (!QTest::qWaitFor([&] { return app_->indexPage() != nullptr; }, 5000)) return nullptr;
    }
    return app_->indexPage();
  }

 private Q_SLOTS:
  // One context for the whole run, so a store name or customer saved by one test is still there in
  // the next.
  void initTestCase() { store_ = std::make_unique<testsupport::GuiContext>(); }
  void cleanupTestCase() {
    // The window goes first, before the context it was built over.
    app_.reset();
    store_.reset();
  }

  void splashGivesWayToBillingAfterTwoSeconds() {
    QElapsedTimer clock;
    clock.start();
    // A window of its own, not the shared one, so the splash is seen from its start and the clock
    // runs from before the window exists.
    MainWindow app(store_->context());
    app.resize(1200, 700);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    QCOMPARE(app.windowTitle(), QStringLiteral("Tillvane"));
    // QPointer turns null once the splash is deleted, which the end of the test waits for.
    QPointer<Splash> splash = qobject_cast<Splash*>(app.currentPage());
    QVERIFY(splash);
    QVERIFY(splash->findChild<QLabel*>(QStringLiteral("splashTitle")));
    QCOMPARE(splash->findChild<QLabel*>(QStringLiteral("splashTitle"))->text(), QStringLiteral("Tillvane"));
    QCOMPARE(splash->findChild<QLabel*>(QStringLiteral("splashTagline"))->text(),
             QStringLiteral("Smarter Billing for Every Velmora"));
    QVERIFY(!splash->findChild<QLabel*>(QStringLiteral("splashIcon"))->pixmap().isNull());
    // Whatever the user does on the splash changes nothing.
    QTest::mouseClick(splash, Qt::LeftButton, {}, splash->rect().center());
    QTest::keyClick(splash, Qt::Key_Escape);
    QTest::keyClick(splash, Qt::Key_Return);
    QCOMPARE(app.currentPage(), splash.data());

    // Up to 6000 ms for the change; the elapsed check below bounds it from the other side, with 50
    // ms of slack under two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(app.indexPage() != nullptr, 6000);
    QVERIFY2(clock.elapsed() >= 1950, qPrintable(QString::number(clock.elapsed())));
    IndexPage* page = app.indexPage();
    // Index 0 is Billing: the page opens on the till.
    QCOMPARE(page->selectedIndex(), 0);
    QCOMPARE(selectedSections(page), QStringList{QStringLiteral("Billing")});
    QVERIFY(qobject_cast<Billing*>(page->currentScreen()));
    // The splash is gone for good.
    QTRY_VERIFY(splash.isNull());
    QVERIFY(app.findChildren<Splash*>().isEmpty());
  }

  // Billing comes last so that, on the shared window, the row before (Settings) has moved away
  // from it; a row whose section is already selected would test nothing and is skipped.
  void sectionsAreBuiltAfreshAndDroppedWhenLeft_data() {
    QTest::addColumn<QString>("label");
    for (const char* s : {"Sales", "Products", "Customers", "Reports", "Settings", "Billing"}) QTest::newRow(s) << s;
  }
  void sectionsAreBuiltAfreshAndDroppedWhenLeft() {
    QFETCH(QString, label);
    IndexPage* page = index();
    QVERIFY(page);
    // Six sections, one per data row.
    QCOMPARE(page->sections().size(), std::size_t(6));
    QPointer<QWidget> before = page->currentScreen();
    // The section shown before the tap, used to skip a row that would not change the selection.
    const QString beforeLabel = page->sections()[page->selectedIndex()].name;
    if (beforeLabel == label) QSKIP("already selected");
    tap(sectionButton(page, label));
    QCOMPARE(page->sections()[page->selectedIndex()].name, label);
    QCOMPARE(selectedSections(page), QStringList{label});
    // A new screen object, not the old one shown again.
    QVERIFY(page->currentScreen() != before.data());
    QTRY_VERIFY(before.isNull());  // the screen left is dropped
    // Each label maps to its own screen class; the last branch also asserts that no seventh label
    // slipped into the data.
    if (label == QLatin1String("Settings")) {
      QVERIFY(qobject_cast<SettingsPage*>(page->currentScreen()));
    } else if (label == QLatin1String("Billing")) {
      QVERIFY(qobject_cast<Billing*>(page->currentScreen()));
    } else if (label == QLatin1String("Products")) {
      QVERIFY(qobject_cast<Products*>(page->currentScreen()));
    } else if (label == QLatin1String("Customers")) {
      QVERIFY(qobject_cast<CustomersIndex*>(page->currentScreen()));
    } else if (label == QLatin1String("Sales")) {
      QVERIFY(qobject_cast<SalesIndex*>(page->currentScreen()));
    } else {
      QCOMPARE(label, QStringLiteral("Reports"));
      QVERIFY(qobject_cast<SalesReports*>(page->currentScreen()));
    }
    QVERIFY(page->currentScreen()->isVisible());
  }

  // Focus that the window hands to its first button when it opens must not
  // look like a second selection; focus reached with Tab does show.
  void onlyTheSelectedSectionIsTinted() {
    // Settings is selected first so that Billing, which gets the focus below, is not the selected
    // button.
    IndexPage* page = index();
    QVERIFY(page);
    tap(sectionButton(page, QStringLiteral("Settings")));
    LabelledIconButton* billing = sectionButton(page, QStringLiteral("Billing"));
    QVERIFY(billing);
    // OtherFocusReason stands for focus set by code, as when the window opens; it must leave every
    // unselected, unhovered button without a tint, alpha 0.
    billing->setFocus(Qt::OtherFocusReason);
    QVERIFY(billing->hasFocus());
    for (auto* b : page->findChildren<LabelledIconButton*>()) {
      // Selected buttons and one under the mouse pointer may be tinted, so they are left out.
      if (!b->isVisible() || b->isSelected() || b->underMouse()) continue;
      QVERIFY2(b->background().alpha() == 0, qPrintable(b->label()));
    }
    billing->clearFocus();
    // Tab focus is keyboard navigation and must show: alpha above 0, back to 0 once the focus
    // leaves.
    billing->setFocus(Qt::TabFocusReason);
    QVERIFY(billing->background().alpha() > 0);
    billing->clearFocus();
    QCOMPARE(billing->background().alpha(), 0);
  }

  void tappingTheSelectedOneChangesNothing() {
    IndexPage* page = index();
    QVERIFY(page);
    // Settings and then Tax first, so that the second taps below hit the current section and the
    // current entry.
    tap(sectionButton(page, QStringLiteral("Settings")));
    auto* settings = qobject_cast<SettingsPage*>(page->currentScreen());
    QVERIFY(settings);
    tap(settingsEntry(page, QStringLiteral("Tax")));
    QPointer<QWidget> taxScreen = settings->currentScreen();
    QVERIFY(taxScreen);

    // Counts selection changes only from here on.
    QSignalSpy changes(page, &IndexPage::selectionChanged);
    tap(sectionButton(page, QStringLiteral("Settings")));
    tap(settingsEntry(page, QStringLiteral("Tax")));
    // A short wait lets any queued rebuild run before the checks.
    QTest::qWait(50);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(page->currentScreen(), static_cast<QWidget*>(settings));
    QCOMPARE(settings->currentScreen(), taxScreen.data());
    // Still alive, so the entry's screen was not rebuilt.
    QVERIFY(taxScreen);
    QCOMPARE(selectedEntries(page), QStringList{QStringLiteral("Tax")});
    QCOMPARE(selectedSections(page), QStringList{QStringLiteral("Settings")});
  }

  void settingsStartOnStoreEachTimeShown() {
    IndexPage* page = index();
    QVERIFY(page);
    tap(sectionButton(page, QStringLiteral("Settings")));
    auto* settings = qobject_cast<SettingsPage*>(page->currentScreen());
    QVERIFY(settings);
    tap(settingsEntry(page, QStringLiteral("Tax")));
    QCOMPARE(selectedEntries(page), QStringList{QStringLiteral("Tax")});
    // Leaving for Products drops the settings page; coming back builds a new one.
    tap(sectionButton(page, QStringLiteral("Products")));
    tap(sectionButton(page, QStringLiteral("Settings")));
    settings = qobject_cast<SettingsPage*>(page->currentScreen());
    QVERIFY(settings);
    // Entry 0 is Store, whatever was chosen on the page before.
    QCOMPARE(settings->selectedIndex(), 0);
    QCOMPARE(selectedEntries(page), QStringList{QStringLiteral("Store")});
    QVERIFY(qobject_cast<StoreSettings*>(settings->currentScreen()));
  }

  // Each entry opens its own page; "App Settings" a store form of its own.
  void settingsEntriesShowTheirScreens_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("screenClass");
    QTest::newRow("Categories") << "Categories"
                                << "CategorySettings";
    QTest::newRow("Invoice") << "Invoice"
                             << "InvoiceSettings";
    QTest::newRow("Tax") << "Tax"
                         << "TaxSettings";
    QTest::newRow("Print") << "Print"
                           << "PrintSettings";
    QTest::newRow("Price & Discount") << "Price & Discount"
                                      << "PriceDiscountsSettings";
    // Two entries, one class: App Settings builds its own StoreSettings instance rather than
    // showing the Store one.
    QTest::newRow("App Settings") << "App Settings"
                                  << "StoreSettings";
    QTest::newRow("Store") << "Store"
                           << "StoreSettings";
    QTest::newRow("Scale labels") << "Scale labels"
                                  << "ScaleLabelSettings";
    QTest::newRow("Backup") << "Backup"
                            << "BackupSettings";
  }
  void settingsEntriesShowTheirScreens() {
    QFETCH(QString, name);
    QFETCH(QString, screenClass);
    IndexPage* page = index();
    QVERIFY(page);
    tap(sectionButton(page, QStringLiteral("Settings")));
    auto* settings = qobject_cast<SettingsPage*>(page->currentScreen());
    QVERIFY(settings);
    // Nine entries, one per data row.
    QCOMPARE(settings->entries().size(), std::size_t(9));
    // Start from another entry, so that the tap below changes the page.
    const QString other = name == QLatin1String("Tax") ? QStringLiteral("Invoice") : QStringLiteral("Tax");
    tap(settingsEntry(page, other));
    QPointer<QWidget> before = settings->currentScreen();
    tap(settingsEntry(page, name));
    QCOMPARE(selectedEntries(page), QStringList{name});
    QWidget* screen = settings->currentScreen();
    QVERIFY(screen && screen->isVisible());
    QVERIFY(screen != before.data());
    // The class name from Qt's meta-object, compared as text with the data row.
    QCOMPARE(QString::fromLatin1(screen->metaObject()->className()), screenClass);
  }

  void storeFormSavedUnderAppSettingsShowsUnderStore() {
    IndexPage* page = index();
    QVERIFY(page);
    // Products then Settings gives a freshly built settings page whatever the previous test left.
    tap(sectionButton(page, QStringLiteral("Products")));
    tap(sectionButton(page, QStringLiteral("Settings")));
    auto* settings = qobject_cast<SettingsPage*>(page->currentScreen());
    tap(settingsEntry(page, QStringLiteral("App Settings")));
    auto* form = qobject_cast<StoreSettings*>(settings->currentScreen());
    QVERIFY(form);

    // Fields open filled with stored values, so each is cleared before typing.
    form->nameField()->lineEdit()->clear();
    // Spaces around the name show that the stored name is trimmed.
    QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("  Al Noor Grocery "));
    form->emailField()->lineEdit()->clear();
    // Mixed case on purpose: the email is stored and shown lowercased.
    QTest::keyClicks(form->emailField()->lineEdit(), QStringLiteral("Shop@AlNoor.ae"));
    form->phoneField()->lineEdit()->clear();
    QTest::keyClicks(form->phoneField()->lineEdit(), QStringLiteral("+971 4 123 4567"));
    tap(form->saveButton());

    // Confirmed once the writes have landed.
    QTRY_VERIFY(app_->findChild<SnackBanner*>() &&
                app_->findChild<SnackBanner*>()->message() == QStringLiteral("Store Settings Updated"));
    auto* banner = app_->findChild<SnackBanner*>();
    // primaryColor marks success; a refusal uses errorColor, as the next test checks.
    QCOMPARE(banner->colour(), primaryColor);
    QVERIFY(banner->hasIcon());
    // Read straight from the store: the name arrives trimmed.
    QCOMPARE(store_->data().storeConfigs().storeName(), QStringLiteral("Al Noor Grocery"));

    tap(settingsEntry(page, QStringLiteral("Store")));
    auto* store = qobject_cast<StoreSettings*>(settings->currentScreen());
    // A different instance from the App Settings form, so its texts come from the store, not from
    // the form just edited.
    QVERIFY(store && store != form);
    QCOMPARE(store->nameField()->text(), QStringLiteral("Al Noor Grocery"));
    QCOMPARE(store->emailField()->text(), QStringLiteral("shop@alnoor.ae"));
    QCOMPARE(store->phoneField()->text(), QStringLiteral("+971 4 123 4567"));
  }

  void refusedOrUnsavedValuesDoNotStay() {
    IndexPage* page = index();
    QVERIFY(page);
    tap(sectionButton(page, QStringLiteral("Products")));
    tap(sectionButton(page, QStringLiteral("Settings")));
    auto* settings = qobject_cast<SettingsPage*>(page->currentScreen());
    auto* form = qobject_cast<StoreSettings*>(settings->currentScreen());
    QVERIFY(form);
    // The value that must survive both the refused save and the unsaved typing; it must be
    // non-empty so that clearing the field is a real change.
    const QString stored = store_->data().storeConfigs().storeName();
    QVERIFY(!stored.isEmpty());

    // An emptied name and a short phone are refused: a red banner names them,
    // the screen keeps the texts, and the stored name comes back when shown
    // anew.
    form->nameField()->lineEdit()->clear();
    // Two digits is short enough to be refused as a phone number.
    form->phoneField()->lineEdit()->clear();
    QTest::keyClicks(form->phoneField()->lineEdit(), QStringLiteral("12"));
    tap(form->saveButton());
    QTRY_VERIFY(app_->findChild<SnackBanner*>() &&
                app_->findChild<SnackBanner*>()->message().startsWith(QStringLiteral("Not saved")));
    // Both refused fields are named, in this order.
    QCOMPARE(app_->findChild<SnackBanner*>()->message(), QStringLiteral("Not saved: Store Name, Phone"));
    QCOMPARE(app_->findChild<SnackBanner*>()->colour(), errorColor);
    QCOMPARE(form->nameField()->text(), QString());
    // Nothing was written by the refused save.
    QCOMPARE(store_->data().storeConfigs().storeName(), stored);

    // Typed but not saved: lost when another entry is chosen.
    tap(settingsEntry(page, QStringLiteral("Invoice")));
    tap(settingsEntry(page, QStringLiteral("Store")));
    form = qobject_cast<StoreSettings*>(settings->currentScreen());
    QVERIFY(form);
    QCOMPARE(form->nameField()->text(), stored);
    // Typed but not saved; the section change below must lose it.
    QTest::keyClicks(form->addressField()->lineEdit(), QStringLiteral("Unsaved street"));
    tap(sectionButton(page, QStringLiteral("Billing")));
    tap(sectionButton(page, QStringLiteral("Settings")));
    settings = qobject_cast<SettingsPage*>(page->currentScreen());
    form = qobject_cast<StoreSettings*>(settings->currentScreen());
    QVERIFY(form);
    // The rebuilt form shows the stored address, not the typed one.
    QCOMPARE(form->addressField()->text(), store_->data().storeConfigs().storeAddress());
    QVERIFY(!form->addressField()->text().contains(QStringLiteral("Unsaved")));
  }

  void aSaveStillOnItsWayWhenTheSectionIsLeftIsDroppedSafely() {
    // A slow disk: the store form's writes are still on their way when the
    // cashier goes to another section, which deletes the form.
    auto fs = std::make_shared<norv::FaultInjectingFileSystem>();
    // A context of its own over the fault-injecting file system, so the delays do not touch the
    // shared store.
    testsupport::GuiContext slow({.fs = fs});
    // A bare IndexPage without the main window, so there is no splash to wait for.
    IndexPage page(slow.context());
    page.resize(1200, 640);
    page.show();
    // Settings is the last section, and its page opens on the Store form.
    page.select(page.sections().size() - 1);  // Settings
    auto* settings = qobject_cast<SettingsPage*>(page.currentScreen());
    QVERIFY(settings);
    QPointer<StoreSettings> form = qobject_cast<StoreSettings*>(settings->currentScreen());
    QVERIFY(form);
    // Set after the page is built so that only the save's appends are slowed, each by 300 ms.
    fs->delayAlways(norv::FaultInjectingFileSystem::Op::Append, std::chrono::milliseconds(300));
    QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("Slow Grocery"));
    tap(form->saveButton());
    // Leaving the section deletes the form while its writes are still delayed.
    page.select(2);  // Products: the form goes while its save is pending
    QTRY_VERIFY(form.isNull());
    // The write still reaches the store after the form is gone.
    QTRY_COMPARE(slow.data().storeConfigs().storeName(), QStringLiteral("Slow Grocery"));
    // The write lands after the form is gone; its banner is not shown.
    QTest::qWait(600);
    QVERIFY(page.findChild<SnackBanner*>() == nullptr);
    // The delays are removed before the context is destroyed.
    fs->clear();
  }

  void minimumSizeHolds() {
    IndexPage* page = index();
    QVERIFY(page);
    QCOMPARE(app_->minimumSize(), QSize(1024, 680));
    // showNormal first, so the resizes below apply to a normal window and not a maximised one.
    app_->showNormal();
    // Below the minimum: the window is held at 1024 x 680 or larger.
    app_->resize(800, 500);
    QTRY_VERIFY(app_->width() >= 1024 && app_->height() >= 680);
    app_->resize(1600, 900);
    QTRY_COMPARE(app_->size(), QSize(1600, 900));
    // Exactly the minimum is allowed, and the tile checks below run at it.
    app_->resize(1024, 680);
    QTRY_COMPARE(app_->size(), QSize(1024, 680));
    // Nothing on the main page is squeezed at the smallest size: every
    // section button keeps its whole tile inside the window.
    for (auto* b : page->findChildren<LabelledIconButton*>()) {
      // Each button's tile rect is mapped into window coordinates before testing that it lies
      // wholly inside.
      const QRect r(b->mapTo(app_.get(), b->tileRect().topLeft()), b->tileRect().size());
      QVERIFY2(app_->rect().contains(r), qPrintable(b->label()));
    }
  }

  void aSmallScreenStartsMaximised_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("maximised");
    // The rows bracket the rule: 1280 x 720 starts maximised, 1280 x 800 does not.
    QTest::newRow("1024 x 768 touch monitor") << QSize(1024, 768) << true;
    QTest::newRow("1366 x 768 laptop") << QSize(1366, 768) << true;
    QTest::newRow("1280 x 720") << QSize(1280, 720) << true;
    QTest::newRow("1280 x 800") << QSize(1280, 800) << false;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << false;
  }
  void aSmallScreenStartsMaximised() {
    QFETCH(QSize, screen);
    // QTEST compares the result with the "maximised" column of the current row.
    QTEST(startup::startsMaximised(screen), "maximised");
  }

  // At the smallest window a till's screen leaves, every section gets the
  // room its layout needs; on the till the bill table, the totals and both
  // buttons show whole, with a customer chosen (the customer panel at its
  // tallest).
  void everySectionFitsTheSmallestWindow_data() {
    QTest::addColumn<QString>("label");
    for (const char* s : {"Billing", "Sales", "Products", "Customers", "Reports", "Settings"}) QTest::newRow(s) << s;
  }
  void everySectionFitsTheSmallestWindow() {
    QFETCH(QString, label);
    // Saved and made the current customer so that the till's customer panel is at its tallest.
    CustomerModel aisha(QStringLiteral("Aisha Rahman"), QStringLiteral("+971501234567"),
                        QStringLiteral("aisha@example.com"), QStringLiteral("Shop 4, Al Nahda, Dubai"), QString(),
                        CustomerType::individual, CustomerStatus::active);
    store_->await(store_->data().customers().saveCustomer(aisha));
    store_->await(store_->data().customers().setCurrentCustomer(aisha.id));
    IndexPage* page = index();
    QVERIFY(page);
    app_->showNormal();
    // kMinimumWindowSize is the smallest window the program allows.
    app_->resize(startup::kMinimumWindowSize);
    QTRY_COMPARE(app_->size(), startup::kMinimumWindowSize);
    // Sales, then Settings, then the row's section, so the section is shown by a fresh screen
    // after a real change of selection; for Settings the last tap changes nothing and the page
    // built by the tap before is measured.
    tap(sectionButton(page, QStringLiteral("Sales")));
    tap(sectionButton(page, QStringLiteral("Settings")));
    tap(sectionButton(page, label));
    QWidget* screen = page->currentScreen();
    QVERIFY(screen && screen->isVisible());
    // Retried while the layout settles: the whole screen must lie inside the window.
    QTRY_VERIFY(app_->rect().contains(QRect(screen->mapTo(app_.get(), QPoint()), screen->size())));
    // The screen must be at least its minimum size hint in both directions, so nothing in it is
    // squeezed.
    const QSize needed = screen->minimumSizeHint();
    QVERIFY2(screen->width() >= needed.width() && screen->height() >= needed.height(),
             qPrintable(QStringLiteral("%1x%2 < %3x%4")
                            .arg(screen->width())
                            .arg(screen->height())
                            .arg(needed.width())
                            .arg(needed.height())));
    if (auto* settings = qobject_cast<SettingsPage*>(screen)) {
      // Each settings page in the panel, too.
      for (const auto& entry : settings->entries()) {
        // Each entry is opened in turn and its page checked against its own size hint.
        tap(settingsEntry(page, entry.name));
        QWidget* inner = settings->currentScreen();
        QVERIFY(inner);
        const QSize innerNeeded = inner->minimumSizeHint();
        QVERIFY2(inner->width() >= innerNeeded.width() && inner->height() >= innerNeeded.height(),
                 qPrintable(entry.name));
      }
    }
    // The checks below are for the till only.
    auto* billing = qobject_cast<Billing*>(screen);
    if (!billing) return;
    // The current customer shows only once loaded; the height check is then retried, since the
    // panel grows with a customer.
    QTRY_VERIFY(billing->customerPanel()->hasCustomer());
    QTRY_VERIFY(screen->height() >= screen->minimumSizeHint().height());
    // True when the widget is visible, lies wholly inside the window and has at least its minimum
    // size hint.
    const auto wholeInWindow = [this](QWidget* w) {
      const QRect r(w->mapTo(app_.get(), QPoint()), w->size());
      return w->isVisible() && app_->rect().contains(r) && w->width() >= w->minimumSizeHint().width() &&
             w->height() >= w->minimumSizeHint().height();
    };
    QVERIFY(wholeInWindow(billing->summary()));
    QVERIFY(wholeInWindow(billing->summary()->checkoutButton()));
    QVERIFY(wholeInWindow(billing->summary()->clearButton()));
    QVERIFY(wholeInWindow(billing->customerPanel()->changeButton()));
    // Room for several lines of the bill.
    QVERIFY(wholeInWindow(billing->billItems()));
    // 200 px is the floor taken as room for several lines.
    QVERIFY2(billing->billItems()->height() >= 200, qPrintable(QString::number(billing->billItems()->height())));
  }
};

// Generates main(), which creates the application object and runs the private slots as test
// functions in the order written.
QTEST_MAIN(TestNavigation)
#include "navigation_test.moc"
