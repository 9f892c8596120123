/*
 * Tests the customer repository and the default printer setting over the shared test store.
 * getAllCustomers lists customers by creation time, newest first, and updateCustomer both replaces
 * and inserts. A stored customer map that lacks "phone" makes every read of it throw RecordError.
 * The current customer is kept as an id string under "curCustomer" in the main box, and listeners
 * on that key are called only for it. The default printer is a three-field map under
 * "defaultPrinter".
 */
#include <gtest/gtest.h>

#include "db/customer.h"
#include "db/dbs.h"
#include "db/print.h"
#include "models/record_error.h"
#include "support/test_store.h"
#include "utils/clock.h"

namespace {

using testsupport::StoreTest;

// One day in microseconds, the unit of dateCreatedMicros.
constexpr qint64 kDay = 86'400'000'000;
// Fixed base time; the creation dates below are whole days after it.
constexpr qint64 kBase = 1741775415000000;

class CustomerDBTest : public StoreTest {
 protected:
  // Only the name and creation time vary; every other field is fixed.
  CustomerModel make(const QString& name, qint64 created) {
    return CustomerModel(name, QStringLiteral("0501234567"), QStringLiteral("x@y.ae"), QStringLiteral("Dubai"),
                         QString(), CustomerType::individual, CustomerStatus::active, std::nullopt, created);
  }
};

TEST_F(CustomerDBTest, ListIsNewestFirst) {
  CustomerDB& db = testsupport::data().customers();
  EXPECT_TRUE(db.getAllCustomers().empty());
  // Saved out of date order and not awaited, so the newest-first order must come from the dates,
  // and the saves are read back before they settle.
  db.saveCustomer(make(QStringLiteral("Middle"), kBase + kDay));
  db.saveCustomer(make(QStringLiteral("Oldest"), kBase));
  db.saveCustomer(make(QStringLiteral("Newest"), kBase + 2 * kDay));
  auto all = db.getAllCustomers();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].fullName, QStringLiteral("Newest"));
  EXPECT_EQ(all[1].fullName, QStringLiteral("Middle"));
  EXPECT_EQ(all[2].fullName, QStringLiteral("Oldest"));

  // An update that moves a customer's date past everyone else's puts it first.
  CustomerModel old = all[2];
  // Moving Oldest to base + 3 days puts it ahead of Newest at base + 2 days. The update replaces
  // the record, so the count stays 3.
  old.dateCreatedMicros = kBase + 3 * kDay;
  await(db.updateCustomer(old));
  all = db.getAllCustomers();
  EXPECT_EQ(all[0].fullName, QStringLiteral("Oldest"));
  EXPECT_EQ(all.size(), 3u);
}

TEST_F(CustomerDBTest, UpdateOfANewCustomerStoresIt) {
  CustomerDB& db = testsupport::data().customers();
  const CustomerModel c = make(QStringLiteral("New"), kBase);
  // The id was never saved, yet updateCustomer stores it; comparing toMap checks that every field
  // comes back.
  await(db.updateCustomer(c));
  ASSERT_TRUE(db.getCustomer(c.id));
  EXPECT_EQ(db.getCustomer(c.id)->toMap(), c.toMap());
}

TEST_F(CustomerDBTest, UnreadableCustomerFails) {
  CustomerDB& db = testsupport::data().customers();
  // Copies every entry except "phone" into a new map and writes it straight into the customers box
  // under "c1", bypassing the repository.
  norv::Map m = make(QStringLiteral("A"), kBase).toMap();
  norv::Map noPhone;
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m.keyAt(i).as<std::string>() != "phone") noPhone.set(m.keyAt(i), m.valueAt(i));
  }
  await(testsupport::data().boxes().customers->put("c1", noPhone));
  // The single read, the list read and the current-customer read all throw rather than skip the
  // bad record.
  EXPECT_THROW(db.getCustomer(QStringLiteral("c1")), RecordError);
  EXPECT_THROW(db.getAllCustomers(), RecordError);
  testsupport::data().customers().setCurrentCustomer(QStringLiteral("c1"));
  EXPECT_THROW(testsupport::data().customers().getCurrentCustomer(), RecordError);
}

TEST_F(CustomerDBTest, CurrentCustomer) {
  CustomerDB& db = testsupport::data().customers();
  const CustomerModel c = make(QStringLiteral("Fatima"), kBase);
  db.saveCustomer(c);
  EXPECT_FALSE(testsupport::data().customers().getCurrentCustomer());

  testsupport::data().customers().setCurrentCustomer(c.id);
  ASSERT_TRUE(testsupport::data().customers().getCurrentCustomer());
  EXPECT_EQ(testsupport::data().customers().getCurrentCustomer()->id, c.id);
  // The main box holds the id as a std::string value.
  EXPECT_EQ(testsupport::data().boxes().main->get("curCustomer"), norv::Value(c.id.toStdString()));

  testsupport::data().customers().removeCurrentCustomer();
  EXPECT_FALSE(testsupport::data().customers().getCurrentCustomer());
  EXPECT_FALSE(testsupport::data().boxes().main->containsKey("curCustomer"));
  testsupport::data().customers().removeCurrentCustomer();  // absent: nothing happens
  EXPECT_FALSE(testsupport::data().boxes().main->containsKey("curCustomer"));

  // An id with no stored customer reads as no current customer, not as an error.
  testsupport::data().customers().setCurrentCustomer(QStringLiteral("not-stored"));
  EXPECT_FALSE(testsupport::data().customers().getCurrentCustomer());
}

TEST_F(CustomerDBTest, CurrentCustomerListenersHearOnlyThatKey) {
  // Listens on the main box only for the "curCustomer" key. Each drain lets queued notifications
  // run before the count is checked.
  auto listenable = testsupport::data().boxes().main->listenable({norv::Key("curCustomer")});
  int calls = 0;
  listenable->addListener([&] { ++calls; });
  testsupport::data().customers().setCurrentCustomer(QStringLiteral("a"));
  drain();
  EXPECT_EQ(calls, 1);
  // A write to another key in the same box does not call the listener.
  testsupport::data().boxes().main->put("storeName", "Corner Grocery");
  drain();
  EXPECT_EQ(calls, 1);
  testsupport::data().customers().removeCurrentCustomer();
  drain();
  EXPECT_EQ(calls, 2);
}

TEST_F(CustomerDBTest, DefaultPrinter) {
  EXPECT_FALSE(testsupport::data().print().getDefaultPrinter());
  testsupport::data().print().saveDefaultPrinter(QStringLiteral("TM-T20"), QStringLiteral("USB"),
                                                 QStringLiteral("TM-T20"));
  auto p = testsupport::data().print().getDefaultPrinter();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, QStringLiteral("TM-T20"));
  EXPECT_EQ(p->connectionType, QStringLiteral("USB"));
  EXPECT_EQ(p->address, QStringLiteral("TM-T20"));
  // The stored map has exactly three entries, in the order name, connectionType, address.
  const norv::Value storedValue = testsupport::data().boxes().main->get("defaultPrinter");
  const auto& stored = storedValue.as<norv::Map>();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored.keyAt(0).as<std::string>(), "name");
  EXPECT_EQ(stored.keyAt(1).as<std::string>(), "connectionType");
  EXPECT_EQ(stored.keyAt(2).as<std::string>(), "address");

  // A second save replaces all three fields of the first.
  await(testsupport::data().print().saveDefaultPrinter(QStringLiteral("Pocket"), QStringLiteral("BLE"),
                                                       QStringLiteral("66:22:01:AB:CD:EF")));
  p = testsupport::data().print().getDefaultPrinter();
  EXPECT_EQ(p->name, QStringLiteral("Pocket"));
  EXPECT_EQ(p->connectionType, QStringLiteral("BLE"));
  EXPECT_EQ(p->address, QStringLiteral("66:22:01:AB:CD:EF"));
}

}  // namespace
