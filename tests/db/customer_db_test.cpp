#include <gtest/gtest.h>

#include "db/customer.h"
#include "db/dbs.h"
#include "db/print.h"
#include "models/record_error.h"
#include "support/test_store.h"
#include "utils/clock.h"

namespace {

using testsupport::StoreTest;

constexpr qint64 kDay = 86'400'000'000;
constexpr qint64 kBase = 1741775415000000;

class CustomerDBTest : public StoreTest {
 protected:
  CustomerModel make(const QString& name, qint64 created) {
    return CustomerModel(name, QStringLiteral("0501234567"), QStringLiteral("x@y.ae"),
                         QStringLiteral("Dubai"), QString(), CustomerType::individual,
                         CustomerStatus::active, std::nullopt, created);
  }
};

TEST_F(CustomerDBTest, ListIsNewestFirst) {
  CustomerDB db(DB::customers());
  EXPECT_TRUE(db.getAllCustomers().empty());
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
  old.dateCreatedMicros = kBase + 3 * kDay;
  await(db.updateCustomer(old));
  all = db.getAllCustomers();
  EXPECT_EQ(all[0].fullName, QStringLiteral("Oldest"));
  EXPECT_EQ(all.size(), 3u);
}

TEST_F(CustomerDBTest, UpdateOfANewCustomerStoresIt) {
  CustomerDB db(DB::customers());
  const CustomerModel c = make(QStringLiteral("New"), kBase);
  await(db.updateCustomer(c));
  ASSERT_TRUE(db.getCustomer(c.id));
  EXPECT_EQ(db.getCustomer(c.id)->toMap(), c.toMap());
}

TEST_F(CustomerDBTest, UnreadableCustomerFails) {
  CustomerDB db(DB::customers());
  norv::Map m = make(QStringLiteral("A"), kBase).toMap();
  norv::Map noPhone;
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m.keyAt(i).as<std::string>() != "phone") noPhone.set(m.keyAt(i), m.valueAt(i));
  }
  await(DB::customers()->put("c1", noPhone));
  EXPECT_THROW(db.getCustomer(QStringLiteral("c1")), RecordError);
  EXPECT_THROW(db.getAllCustomers(), RecordError);
  CustomerDB::setCurrentCustomer(QStringLiteral("c1"));
  EXPECT_THROW(CustomerDB::getCurrentCustomer(), RecordError);
}

TEST_F(CustomerDBTest, CurrentCustomer) {
  CustomerDB db(DB::customers());
  const CustomerModel c = make(QStringLiteral("Fatima"), kBase);
  db.saveCustomer(c);
  EXPECT_FALSE(CustomerDB::getCurrentCustomer());

  CustomerDB::setCurrentCustomer(c.id);
  ASSERT_TRUE(CustomerDB::getCurrentCustomer());
  EXPECT_EQ(CustomerDB::getCurrentCustomer()->id, c.id);
  EXPECT_EQ(DB::main()->get("curCustomer"), norv::Value(c.id.toStdString()));

  CustomerDB::removeCurrentCustomer();
  EXPECT_FALSE(CustomerDB::getCurrentCustomer());
  EXPECT_FALSE(DB::main()->containsKey("curCustomer"));
  CustomerDB::removeCurrentCustomer();  // absent: nothing happens
  EXPECT_FALSE(DB::main()->containsKey("curCustomer"));

  CustomerDB::setCurrentCustomer(QStringLiteral("not-stored"));
  EXPECT_FALSE(CustomerDB::getCurrentCustomer());
}

TEST_F(CustomerDBTest, CurrentCustomerListenersHearOnlyThatKey) {
  auto listenable = DB::main()->listenable({norv::Key("curCustomer")});
  int calls = 0;
  listenable->addListener([&] { ++calls; });
  CustomerDB::setCurrentCustomer(QStringLiteral("a"));
  drain();
  EXPECT_EQ(calls, 1);
  DB::main()->put("storeName", "Corner Grocery");
  drain();
  EXPECT_EQ(calls, 1);
  CustomerDB::removeCurrentCustomer();
  drain();
  EXPECT_EQ(calls, 2);
}

TEST_F(CustomerDBTest, DefaultPrinter) {
  EXPECT_FALSE(PrintDB::getDefaultPrinter());
  PrintDB::saveDefaultPrinter(QStringLiteral("TM-T20"), QStringLiteral("USB"),
                              QStringLiteral("TM-T20"));
  auto p = PrintDB::getDefaultPrinter();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, QStringLiteral("TM-T20"));
  EXPECT_EQ(p->connectionType, QStringLiteral("USB"));
  EXPECT_EQ(p->address, QStringLiteral("TM-T20"));
  const norv::Value storedValue = DB::main()->get("defaultPrinter");
  const auto& stored = storedValue.as<norv::Map>();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored.keyAt(0).as<std::string>(), "name");
  EXPECT_EQ(stored.keyAt(1).as<std::string>(), "connectionType");
  EXPECT_EQ(stored.keyAt(2).as<std::string>(), "address");

  await(PrintDB::saveDefaultPrinter(QStringLiteral("Pocket"), QStringLiteral("BLE"),
                                    QStringLiteral("66:22:01:AB:CD:EF")));
  p = PrintDB::getDefaultPrinter();
  EXPECT_EQ(p->name, QStringLiteral("Pocket"));
  EXPECT_EQ(p->connectionType, QStringLiteral("BLE"));
  EXPECT_EQ(p->address, QStringLiteral("66:22:01:AB:CD:EF"));
}

}  // namespace
