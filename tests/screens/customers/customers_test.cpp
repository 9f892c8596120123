// The customers section and its add and edit dialogs on the offscreen
// platform, over a store in a temporary folder.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>
#include <QApplication>
#include <QMessageBox>
#include <QtTest>

#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/widgets/outlined_text_field.h"
#include "screens/customers/add_customer.h"
#include "screens/customers/edit_customer.h"
#include "screens/customers/index.h"
#include "store/fault_file_system.h"
#include "support/gui_context.h"
#include "utils/clock.h"

namespace {

// Clicks at the button's centre, or 5 px below it when the button is taller than 50 px. QVERIFY
// returns from this void helper on a null button, so the test fails and no click is sent.
void tap(QAbstractButton* b) {
  QVERIFY(b);
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center() + QPoint(0, b->height() > 50 ? 5 : 0));
}

// Clears the field first so the text replaces any prefilled value instead of being appended.
// keyClicks sends each character as a key event, as a user's typing would.
void type(OutlinedTextField* f, const QString& s) {
  f->lineEdit()->clear();
  QTest::keyClicks(f->lineEdit(), s);
}

// Returns the dialog's result once it is accepted, or when waitMs runs out. A form that fails
// validation keeps the dialog open, so the result stays not Accepted; callers that expect a
// rejection pass a short wait.
int submitAndWait(QDialog& d, CustomerForm* form, int waitMs = 3000) {
  tap(form->submitButton());
  (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, waitMs);
  return d.result();
}

// Builds an individual, active customer with a fixed email and address, created at createdMicros.
// The trailing 4 is the use count that the edit test expects to survive an edit.
CustomerModel customer(const QString& name, const QString& phone, qint64 createdMicros) {
  return CustomerModel(name, phone, QStringLiteral("a@b.ae"), QStringLiteral("Street 1"), QString(),
                       CustomerType::individual, CustomerStatus::active, std::nullopt, createdMicros, 4);
}

// Clicks the card in `row` of the grid as the user does.
void clickCard(QListView* view, int row) {
  // The card must be laid out and visible in the viewport, or the click would land somewhere else.
  QVERIFY(view && view->isVisible());
  const QRect card = view->visualRect(view->model()->index(row, 0));
  QVERIFY(!card.isEmpty());
  // A card scrolled out of the viewport has a rect outside it, and the click would miss.
  QVERIFY(view->viewport()->rect().contains(card.center()));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, card.center());
}

// Returns the newest banner's message, or an empty string when no banner is shown. The
// failing-write test polls this until it is non-empty.
QString bannerText(QWidget* w) {
  const auto banners = w->findChildren<SnackBanner*>();
  return banners.isEmpty() ? QString() : banners.last()->message();
}

// One day in microseconds: 86,400 s × 1,000,000.
constexpr qint64 kDay = 86'400'000'000LL;
// A local wall-clock time in milliseconds, times 1000, gives microseconds, the unit that creation
// times use.
const qint64 kBase = QDateTime(QDate(2025, 1, 1), QTime(9, 0)).toMSecsSinceEpoch() * 1000;

}  // namespace

// Each test function, and each data row, runs on a fresh GuiContext made in init; cleanup drops
// both the window and the context.
class TestCustomers : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> ctx_;
  // Owns the top-level window. Each call to show replaces it, which destroys the previous screen.
  std::unique_ptr<QWidget> window_;

  // Builds a customers screen over the current context in a 1200×700 window. It returns nullptr
  // when the window is never exposed, and tests check that with QVERIFY. A second call builds a
  // new screen that reads the store again.
  CustomersIndex* show() {
    window_ = std::make_unique<QWidget>();
    window_->resize(1200, 700);
    auto* layout = new QVBoxLayout(window_.get());
    auto* screen = new CustomersIndex(ctx_->context(), window_.get());
    layout->addWidget(screen);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) return nullptr;
    return screen;
  }

 private Q_SLOTS:
  void init() { ctx_ = std::make_unique<testsupport::GuiContext>(); }
  // The window, and the screen built over ctx_->context(), are destroyed before the context
  // itself.
  void cleanup() {
    window_.reset();
    ctx_.reset();
  }

  void emptyListShowsThePanelThenTheFirstCard() {
    CustomersIndex* screen = show();
    QVERIFY(screen);
    // While it lives, the tester checks every change the model reports and turns any inconsistency
    // into a QtTest failure.
    QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(screen->showsEmptyPanel());
    QVERIFY(!screen->headerAddButton()->isVisible());
    QVERIFY(screen->emptyAddButton()->isVisible());
    auto* none = screen->findChild<QLabel*>(QStringLiteral("emptyText"));
    QVERIFY(none && none->isVisible());
    QCOMPARE(none->text(), QStringLiteral("No customers found"));

    // This queued answer drives the Add Customer dialog that the tap below opens; its return value
    // becomes the dialog's result.
    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<AddCustomerWidget*>();
      // Rejecting when the form is missing makes the later comparisons fail instead of
      // dereferencing null.
      if (!form) return int(QDialog::Rejected);
      // The name starts with a lower-case letter; the initial role still gives "F", as checked
      // below.
      type(form->nameField(), QStringLiteral("fatima Al Zahra"));
      // The type starts at Individual; choose Business.
      form->typeBox()->setCurrentIndex(1);
      return submitAndWait(d, form);
    });
    tap(screen->emptyAddButton());
    QCOMPARE(ctx_->dialogs().dialogTitles.value(0), QStringLiteral("Add Customer"));
    QVERIFY(!screen->showsEmptyPanel());
    QVERIFY(screen->headerAddButton()->isVisible());
    QCOMPARE(screen->model()->rowCount(), 1);
    const QModelIndex first = screen->model()->index(0);
    // The initial comes from "fatima…" upper-cased.
    QCOMPARE(first.data(CustomerListModel::InitialRole).toString(), QStringLiteral("F"));
    // No phone was typed, so the phone role shows "N/A".
    QCOMPARE(first.data(CustomerListModel::PhoneRole).toString(), QStringLiteral("N/A"));
    const auto stored = ctx_->data().customers().getAllCustomers();
    QCOMPARE(stored.size(), std::size_t(1));
    QCOMPARE(stored[0].fullName, QStringLiteral("fatima Al Zahra"));
    QCOMPARE(stored[0].customerType, CustomerType::business);
    QCOMPARE(stored[0].status, CustomerStatus::active);
    QCOMPARE(stored[0].usageCount, qint64(0));
    // In its map form the type is kept as the string "business".
    const norv::Map storedMap = stored[0].toMap();
    const norv::Value* storedType = storedMap.find("customerType");
    QVERIFY(storedType);
    QVERIFY(*storedType == norv::Value(std::string("business")));
  }

  // A lone space counts as a name and is its own initial. Only the empty name is refused, with a
  // message under the field.
  void nameRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("initial");
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("one space") << " " << true << " ";
    QTest::newRow("lower case") << "omar" << true << "O";
  }
  void nameRules() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    CustomersIndex* screen = show();
    QVERIFY(screen);
    QString message;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddCustomerWidget*>();
      type(form->nameField(), name);
      type(form->phoneField(), QStringLiteral("  050 123 4567  "));
      // When rejection is expected the dialog never accepts, so a 300 ms wait is enough.
      const int r = submitAndWait(d, form, accepted ? 3000 : 300);
      message = form->nameMessage();
      return r;
    });
    tap(screen->emptyAddButton());
    QCOMPARE(message, accepted ? QString() : QStringLiteral("Please enter customer name"));
    QCOMPARE(screen->model()->rowCount(), accepted ? 1 : 0);
    QCOMPARE(ctx_->data().customers().getAllCustomers().size(), std::size_t(accepted ? 1 : 0));
    if (accepted) {
      // QTEST compares the value against the row's "initial" column.
      QTEST(screen->model()->index(0).data(CustomerListModel::InitialRole).toString(), "initial");
      // Stored exactly as typed.
      QCOMPARE(ctx_->data().customers().getAllCustomers()[0].phone, QStringLiteral("  050 123 4567  "));
    }
  }

  // Three customers are created one day apart: Customer 0 at kBase, Customer 2 at kBase plus 2
  // days. The clock is then fixed 10 days later. The list puts the newest first, so Customer 2 is
  // at row 0 and Customer 0 at row 2.
  void newCustomerComesFirstAsOnTheNextVisit() {
    for (int day = 0; day < 3; ++day)
      ctx_->await(ctx_->data().customers().saveCustomer(
          customer(QStringLiteral("Customer %1").arg(day), QStringLiteral("0501"), kBase + day * kDay)));
    // Dividing by 1000 turns microseconds back into the milliseconds QDateTime takes.
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch((kBase + 10 * kDay) / 1000));
    CustomersIndex* screen = show();
    QVERIFY(screen);
    QCOMPARE(screen->model()->index(0).data().toString(), QStringLiteral("Customer 2"));
    QCOMPARE(screen->model()->index(2).data().toString(), QStringLiteral("Customer 0"));
    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<AddCustomerWidget*>();
      type(form->nameField(), QStringLiteral("Newest"));
      return submitAndWait(d, form);
    });
    tap(screen->headerAddButton());
    QCOMPARE(screen->model()->index(0).data().toString(), QStringLiteral("Newest"));
    // A fresh screen read from the store shows the same order, with the new customer still on top.
    CustomersIndex* again = show();
    QCOMPARE(again->model()->rowCount(), 4);
    QCOMPARE(again->model()->index(0).data().toString(), QStringLiteral("Newest"));
  }

  void editKeepsCreationTimeUseCountAndPlace() {
    for (int day = 0; day < 3; ++day)
      ctx_->await(ctx_->data().customers().saveCustomer(
          customer(QStringLiteral("Customer %1").arg(day), QStringLiteral("0501"), kBase + day * kDay)));
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch((kBase + 10 * kDay) / 1000));
    CustomersIndex* screen = show();
    QVERIFY(screen);
    // Row 2 is the oldest, because the list runs newest first.
    const CustomerModel before = screen->model()->customer(2);  // the oldest
    QStringList filled;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<EditCustomerWidget*>();
      // Records the prefilled field texts before anything is typed.
      filled << form->nameField()->text() << form->phoneField()->text() << form->emailField()->text()
             << form->addressField()->text() << form->typeBox()->currentText();
      type(form->nameField(), QStringLiteral("Renamed"));
      form->typeBox()->setCurrentIndex(1);
      return submitAndWait(d, form);
    });
    // A click between the cards opens nothing; a click on a card opens its
    // edit dialog.
    const QRect last = screen->view()->visualRect(screen->model()->index(screen->model()->rowCount() - 1, 0));
    // 3 px to the right of the last card, and below in the next line, 40 px under it: both clicks
    // fall between cards.
    QTest::mouseClick(screen->view()->viewport(), Qt::LeftButton, {}, QPoint(last.right() + 3, last.center().y()));
    QTest::mouseClick(screen->view()->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 40));
    QVERIFY(ctx_->dialogs().dialogTitles.isEmpty());
    clickCard(screen->view(), 2);
    QCOMPARE(ctx_->dialogs().dialogTitles.value(0), QStringLiteral("Edit Customer"));
    // The edit form is prefilled from the stored customer; its type box shows "Individual".
    QCOMPARE(filled, (QStringList{before.fullName, QStringLiteral("0501"), QStringLiteral("a@b.ae"),
                                  QStringLiteral("Street 1"), QStringLiteral("Individual")}));
    QCOMPARE(screen->model()->rowCount(), 3);
    QCOMPARE(screen->model()->index(2).data().toString(), QStringLiteral("Renamed"));
    const auto all = ctx_->data().customers().getAllCustomers();
    QCOMPARE(all.size(), std::size_t(3));
    // The same id means the edit updated the existing record; no new one was added.
    QCOMPARE(all[2].id, before.id);
    QCOMPARE(all[2].fullName, QStringLiteral("Renamed"));
    QCOMPARE(all[2].customerType, CustomerType::business);
    // Creation times are compared in milliseconds, so a difference below one millisecond is
    // tolerated.
    QCOMPARE(all[2].dateCreatedMicros / 1000, before.dateCreatedMicros / 1000);
    QCOMPARE(all[2].usageCount, qint64(4));
  }

  // Each row names the path, add or edit, and the banner text the dialog must show when its write
  // fails.
  void failingWritesShowTheBannerAndKeepTheDialog_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("banner");
    QTest::newRow("add") << false << "Failed to add cusotmer";
    QTest::newRow("edit") << true << "Failed to update customer";
  }
  void failingWritesShowTheBannerAndKeepTheDialog() {
    QFETCH(bool, edit);
    QFETCH(QString, banner);
    // The store's file system is replaced by one whose operations can be made to fail on demand.
    auto fs = std::make_shared<norv::FaultInjectingFileSystem>();
    // Replaces the context that init made, so the store now runs over fs.
    ctx_ = std::make_unique<testsupport::GuiContext>(testsupport::GuiContextOptions{.fs = fs});
    const CustomerModel stored = customer(QStringLiteral("Old Name"), QStringLiteral("0501"), kBase);
    // This save happens before any fault is armed, so it succeeds.
    ctx_->await(ctx_->data().customers().saveCustomer(stored));
    CustomersIndex* screen = show();
    QVERIFY(screen);
    QString shown;
    bool open = false;
    QString kept;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<CustomerForm*>();
      type(form->nameField(), QStringLiteral("New Name"));
      // Faults are armed only after typing, so that just the append made by submitting fails.
      fs->failAlways(norv::FaultInjectingFileSystem::Op::Append, 5 /* EIO */);
      tap(form->submitButton());
      (void)QTest::qWaitFor([&] { return !bannerText(&d).isEmpty(); }, 5000);
      shown = bannerText(&d);
      // The dialog must still be on screen and not accepted after the failed write.
      open = d.isVisible() && d.result() != QDialog::Accepted;
      kept = form->nameField()->text();
      // Clears the armed faults so that later appends do not fail.
      fs->clear();
      // Rejecting closes the dialog without a further save attempt.
      return int(QDialog::Rejected);
    });
    if (edit) screen->openEdit(0);
    else tap(screen->headerAddButton());
    QCOMPARE(shown, banner);
    QVERIFY(open);
    QCOMPARE(kept, QStringLiteral("New Name"));
    // Neither the list nor the store took the new name.
    QCOMPARE(screen->model()->rowCount(), 1);
    QCOMPARE(screen->model()->index(0).data().toString(), QStringLiteral("Old Name"));
    const auto all = ctx_->data().customers().getAllCustomers();
    QCOMPARE(all.size(), std::size_t(1));
    QCOMPARE(all[0].fullName, QStringLiteral("Old Name"));
  }

  // An empty phone and an empty email both pass. "050 12" is too short; the 16-digit number is too
  // long. Fields of only spaces pass both checks.
  void phoneAndEmailFollowTheStoreRules_data() {
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("both empty") << ""
                                << "" << QStringList{};
    QTest::newRow("UAE mobile") << "+971 50 123 4567"
                                << "fatima@example.ae" << QStringList{};
    QTest::newRow("letters only") << "phone-abc"
                                  << "" << QStringList{"Please enter a valid phone number"};
    QTest::newRow("too short") << "050 12"
                               << "" << QStringList{"Please enter a valid phone number"};
    QTest::newRow("too long") << "1234567890123456"
                              << "" << QStringList{"Please enter a valid phone number"};
    QTest::newRow("no domain") << ""
                               << "fatima@" << QStringList{"Please enter a valid email address"};
    QTest::newRow("no at") << ""
                           << "fatima.example.ae" << QStringList{"Please enter a valid email address"};
    QTest::newRow("both wrong") << "abc"
                                << "x@y"
                                << QStringList{"Please enter a valid phone number",
                                               "Please enter a valid email address"};
    QTest::newRow("spaces only") << "   "
                                 << "  " << QStringList{};
  }
  void phoneAndEmailFollowTheStoreRules() {
    QFETCH(QString, phone);
    QFETCH(QString, email);
    QFETCH(QStringList, messages);
    CustomersIndex* screen = show();
    QVERIFY(screen);
    QStringList shown;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddCustomerWidget*>();
      type(form->nameField(), QStringLiteral("Fatima"));
      type(form->phoneField(), phone);
      type(form->emailField(), email);
      // Expected failures wait 300 ms, because the dialog will not accept.
      const int r = submitAndWait(d, form, messages.isEmpty() ? 3000 : 300);
      // Messages come phone first, then email, matching the "both wrong" row.
      shown = form->messages();
      return r;
    });
    tap(screen->emptyAddButton());
    QCOMPARE(shown, messages);
    const auto all = ctx_->data().customers().getAllCustomers();
    QCOMPARE(all.size(), std::size_t(messages.isEmpty() ? 1 : 0));
    // Stored as typed, surrounding spaces included.
    if (messages.isEmpty()) QCOMPARE(all[0].phone, phone);  // stored as typed
  }

  // Field indexes follow the focus order below: name, address, phone, email, tax number, type.
  void enterMovesOnAndEscapeAsks_data() {
    QTest::addColumn<int>("field");  // 0 name .. 5 type
    for (int i = 0; i < 6; ++i) QTest::newRow(qPrintable(QString::number(i))) << i;
  }
  void enterMovesOnAndEscapeAsks() {
    QFETCH(int, field);
    CustomersIndex* screen = show();
    QVERIFY(screen);
    QString first;
    bool open = false;
    // The two answers are taken in order by the two "Discard changes?" prompts below: first
    // Cancel, then Discard.
    ctx_->dialogs().messageAnswers.push_back(QMessageBox::Cancel);  // keep editing
    ctx_->dialogs().messageAnswers.push_back(QMessageBox::Discard);
    bool openAfterCancel = false;
    bool closedAfterDiscard = false;
    bool movedOn = false;
    ctx_->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* form = d.findChild<AddCustomerWidget*>();
      (void)QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000);
      first = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
      // A name is filled in, so when Enter on the type box submits, the form is valid.
      type(form->nameField(), QStringLiteral("Omar"));
      // Enter on entry i is expected to move focus to entry i+1. On the last entry, the type box,
      // Enter submits instead.
      const std::vector<QWidget*> order = {form->nameField()->lineEdit(),      form->addressField()->lineEdit(),
                                           form->phoneField()->lineEdit(),     form->emailField()->lineEdit(),
                                           form->taxNumberField()->lineEdit(), form->typeBox()};
      order[std::size_t(field)]->setFocus();
      QTest::keyClick(order[std::size_t(field)], Qt::Key_Return);
      (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, field == 5 ? 3000 : 200);
      open = d.result() != QDialog::Accepted;
      if (!open) return d.result();
      // field is below 5 here, so field + 1 is still inside the vector.
      movedOn = QApplication::focusWidget() == order[std::size_t(field) + 1];
      // The first Escape is answered Cancel, so the dialog stays open.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      openAfterCancel = d.isVisible();
      // The second Escape is answered Discard, so the dialog closes and nothing is saved.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      closedAfterDiscard = !d.isVisible();
      return d.result();
    });
    tap(screen->emptyAddButton());
    QCOMPARE(first, QStringLiteral("customerNameEdit"));
    QCOMPARE(open, field != 5);
    QCOMPARE(ctx_->data().customers().getAllCustomers().size(), std::size_t(field == 5 ? 1 : 0));
    if (field != 5) {
      QVERIFY(movedOn);
      QVERIFY(openAfterCancel);
      QVERIFY(closedAfterDiscard);
      QCOMPARE(ctx_->dialogs().messages, (QStringList{"Discard changes?", "Discard changes?"}));
    }
  }

  // Customers are created Fatima, then Omar, then Sara, one day apart, so the full list reads
  // Sara, Omar, Fatima. "555" appears only in Sara's phone, "noor@" only in Fatima's email.
  void searchByNamePhoneOrEmail_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("all") << "" << QStringList{"Sara Ali", "Omar Khan", "Fatima Noor"};
    QTest::newRow("name, any case") << "OMAR" << QStringList{"Omar Khan"};
    QTest::newRow("phone digits") << "555" << QStringList{"Sara Ali"};
    QTest::newRow("email") << "noor@" << QStringList{"Fatima Noor"};
    QTest::newRow("none") << "zzz" << QStringList{};
  }
  void searchByNamePhoneOrEmail() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    // The three lists run in parallel: entry i of each belongs to the same customer.
    const QStringList all = {"Fatima Noor", "Omar Khan", "Sara Ali"};
    const QStringList phones = {"050 111 2222", "050 333 4444", "050 555 6666"};
    const QStringList mails = {"noor@mail.ae", "omar@mail.ae", "sara@mail.ae"};
    for (int i = 0; i < 3; ++i) {
      CustomerModel c = customer(all[i], phones[i], kBase + i * kDay);
      c.email = mails[i];
      ctx_->await(ctx_->data().customers().saveCustomer(c));
    }
    CustomersIndex* screen = show();
    QVERIFY(screen);
    QAbstractItemModelTester tester(screen->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    type(screen->searchField(), text);
    QStringList shown;
    for (int r = 0; r < screen->model()->rowCount(); ++r) shown << screen->model()->index(r).data().toString();
    QCOMPARE(shown, names);
    // A search that matches nobody still leaves the empty-store panel hidden.
    QVERIFY(!screen->showsEmptyPanel());  // a search that finds nobody is not an empty list
  }

  void archiveAndRestoreACustomer() {
    ctx_->await(
        ctx_->data().customers().saveCustomer(customer(QStringLiteral("Sara"), QStringLiteral("0501234567"), kBase)));
    ctx_->await(ctx_->data().customers().saveCustomer(
        customer(QStringLiteral("Omar"), QStringLiteral("0501234568"), kBase + kDay)));
    CustomersIndex* screen = show();
    QVERIFY(screen);
    // Queues an answer that taps the archive button only when its label matches. Otherwise it
    // rejects, and the status checks that follow fail.
    auto toggle = [this](const QString& label) {
      ctx_->dialogs().dialogAnswers.push_back([label](QDialog& d) {
        auto* form = d.findChild<EditCustomerWidget*>();
        if (!form->archiveButton() || form->archiveButton()->text() != label) return int(QDialog::Rejected);
        tap(form->archiveButton());
        (void)QTest::qWaitFor([&] { return d.result() == QDialog::Accepted; }, 3000);
        return d.result();
      });
    };
    toggle(QStringLiteral("Archive Customer"));
    // Row 1 is Sara, the older of the two.
    screen->openEdit(1);  // Sara, the older
    const auto stored = ctx_->data().customers().getAllCustomers();
    QCOMPARE(stored[1].status, CustomerStatus::inactive);
    QCOMPARE(screen->model()->customer(1).status, CustomerStatus::inactive);
    // The filter shows the archived ones, or the others.
    screen->statusFilter()->setCurrentIndex(2);
    Q_EMIT screen->statusFilter()->activated(2);
    QCOMPARE(screen->model()->rowCount(), 1);
    QCOMPARE(screen->model()->index(0).data().toString(), QStringLiteral("Sara"));
    screen->statusFilter()->setCurrentIndex(1);
    Q_EMIT screen->statusFilter()->activated(1);
    QCOMPARE(screen->model()->rowCount(), 1);
    QCOMPARE(screen->model()->index(0).data().toString(), QStringLiteral("Omar"));
    // Editing an archived customer keeps it archived; restoring makes it active.
    screen->statusFilter()->setCurrentIndex(0);
    Q_EMIT screen->statusFilter()->activated(0);
    ctx_->dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* form = d.findChild<EditCustomerWidget*>();
      type(form->addressField(), QStringLiteral("Deira"));
      return submitAndWait(d, form);
    });
    // A plain edit of the archived customer leaves its status inactive.
    screen->openEdit(1);
    QCOMPARE(ctx_->data().customers().getAllCustomers()[1].status, CustomerStatus::inactive);
    toggle(QStringLiteral("Restore Customer"));
    // The same button, now labelled "Restore Customer", sets the status back to active and keeps
    // the address from the edit above.
    screen->openEdit(1);
    QCOMPARE(ctx_->data().customers().getAllCustomers()[1].status, CustomerStatus::active);
    QCOMPARE(ctx_->data().customers().getAllCustomers()[1].billingAddress, QStringLiteral("Deira"));
  }
};

// QTEST_MAIN creates the application object and runs each private slot as a test. The moc include
// is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestCustomers)
#include "customers_test.moc"
