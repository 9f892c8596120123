/*
 * Checks how CustomerModel is written to and read from a norv::Map: the key order and value kinds
 * of toMap, the defaults for optional keys, RecordError for required keys that are absent or null
 * and for values of the wrong kind, exact matching of stored enum names, and that values given to
 * the constructor survive a round trip. The fixture pins Clock so that creation times are
 * predictable. It resets Clock after each test so that later tests see the real clock.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "models/customer.h"
#include "models/record_error.h"
#include "utils/clock.h"

namespace {

class CustomerRecord : public ::testing::Test {
 protected:
  // dateCreated is taken from Clock when a record is built, so fixing the clock here makes the
  // stored text in StoredMapInDeclarationOrder exact to the millisecond.
  void SetUp() override { Clock::setFixed(QDateTime(QDate(2025, 3, 12), QTime(9, 0))); }
  void TearDown() override { Clock::reset(); }
};

// The sample uses a non-default type and status, so a reader that ignored those keys would read
// individual and active and fail the round trips.
CustomerModel sample() {
  return CustomerModel(QStringLiteral("Fatima Noor"), QStringLiteral("+971 50 123 4567"),
                       QStringLiteral("fatima@example.ae"), QStringLiteral("Deira, Dubai"),
                       QStringLiteral("100200300400500"), CustomerType::business, CustomerStatus::inactive);
}

TEST_F(CustomerRecord, StoredMapInDeclarationOrder) {
  const CustomerModel c = sample();
  const norv::Map m = c.toMap();
  // keyAt(i) is compared index by index, so inserting a field anywhere shifts every later key and
  // fails the test.
  const char* keys[] = {"id",        "fullName",     "phone",       "email",  "billingAddress",
                        "taxNumber", "customerType", "dateCreated", "status", "usageCount"};
  ASSERT_EQ(m.size(), std::size(keys));
  for (std::size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m.keyAt(i).as<std::string>(), keys[i]);
  EXPECT_EQ(m.find("customerType")->as<std::string>(), "business");
  EXPECT_EQ(m.find("status")->as<std::string>(), "inactive");
  // The clock fixed in SetUp, written as local time with milliseconds and no zone.
  EXPECT_EQ(m.find("dateCreated")->as<std::string>(), "2025-03-12T09:00:00.000");
  EXPECT_EQ(m.find("usageCount")->kind(), norv::Kind::Int);
  // Reading the map back and writing it again must reproduce an equal map.
  EXPECT_EQ(CustomerModel::fromMap(m).toMap(), m);
}

TEST_F(CustomerRecord, OptionalKeysReadDefaults) {
  norv::Map m = sample().toMap();
  norv::Map sparse;
  // Only the required keys are copied; the rest must fall back to the defaults checked below.
  for (const char* k : {"id", "fullName", "phone", "email", "billingAddress", "dateCreated"}) {
    sparse.set(k, *m.find(k));
  }
  const CustomerModel c = CustomerModel::fromMap(sparse);
  EXPECT_EQ(c.taxNumber, QString());
  EXPECT_EQ(c.customerType, CustomerType::individual);
  EXPECT_EQ(c.status, CustomerStatus::active);
  EXPECT_EQ(c.usageCount, 0);
}

class CustomerRequiredKey : public CustomerRecord, public ::testing::WithParamInterface<const char*> {};

TEST_P(CustomerRequiredKey, MissingOrNullFails) {
  norv::Map m = sample().toMap();
  // A present key holding null must fail the same way as a missing one.
  m.set(GetParam(), norv::Value());
  EXPECT_THROW(CustomerModel::fromMap(m), RecordError);
  norv::Map without;
  // Rebuilds the map without the parameter key, copying every other entry in its order.
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (m.keyAt(i).as<std::string>() != GetParam()) without.set(m.keyAt(i), m.valueAt(i));
  }
  EXPECT_THROW(CustomerModel::fromMap(without), RecordError);
}

INSTANTIATE_TEST_SUITE_P(Table, CustomerRequiredKey,
                         ::testing::Values("fullName", "phone", "email", "billingAddress", "dateCreated"));

TEST_F(CustomerRecord, WrongKindsFail) {
  // Each pair replaces one entry of an otherwise valid record, so a throw can only come from that
  // value; a double 1.0 for the integer usageCount is refused too, and dateCreated fails both for
  // a number and for text that is not a time.
  for (auto [key, value] : std::vector<std::pair<const char*, norv::Value>>{{"fullName", 1},
                                                                            {"taxNumber", 5},
                                                                            {"usageCount", 1.0},
                                                                            {"dateCreated", 5},
                                                                            {"dateCreated", "yesterday"},
                                                                            {"customerType", true}}) {
    norv::Map m = sample().toMap();
    m.set(key, value);
    EXPECT_THROW(CustomerModel::fromMap(m), RecordError) << key;
  }
}

TEST_F(CustomerRecord, EnumNamesCompareExactly) {
  struct Case {
    const char* stored;
    CustomerType type;
  };
  // Names match exactly and case-sensitively; a differently cased, unknown or empty name is not an
  // error but reads as the default individual.
  for (const Case& c : {Case{"business", CustomerType::business}, Case{"Business", CustomerType::individual},
                        Case{"individual", CustomerType::individual}, Case{"", CustomerType::individual}}) {
    norv::Map m = sample().toMap();
    m.set("customerType", c.stored);
    EXPECT_EQ(CustomerModel::fromMap(m).customerType, c.type) << c.stored;
  }
  norv::Map m = sample().toMap();
  m.set("status", "blacklisted");
  EXPECT_EQ(CustomerModel::fromMap(m).status, CustomerStatus::blacklisted);
  // Upper case with a trailing blank matches no name, so status reads as the default active.
  m.set("status", "ACTIVE ");
  EXPECT_EQ(CustomerModel::fromMap(m).status, CustomerStatus::active);
  // Display strings join the enum's type name and the value name with a dot, rather than giving
  // the stored name alone.
  EXPECT_EQ(toDisplayString(CustomerType::individual), QStringLiteral("CustomerType.individual"));
  EXPECT_EQ(toDisplayString(CustomerStatus::blacklisted), QStringLiteral("CustomerStatus.blacklisted"));
}

TEST_F(CustomerRecord, GivenIdDateAndUsageAreKept) {
  // The last three arguments give the id, the creation time in microseconds and the usage count;
  // when they are given, the constructor keeps them instead of generating new values.
  CustomerModel c(QStringLiteral("A"), QStringLiteral("1234567"), QStringLiteral("a@b.cd"), QStringLiteral("x"),
                  QString(), CustomerType::individual, CustomerStatus::active,
                  QStringLiteral("01jp00000000000000000000ab"), 1741770000123456, 4);
  EXPECT_EQ(c.id, QStringLiteral("01jp00000000000000000000ab"));
  const CustomerModel back = CustomerModel::fromMap(c.toMap());
  // The microsecond digits survive toMap and fromMap, not only whole milliseconds.
  EXPECT_EQ(back.dateCreatedMicros, 1741770000123456);
  EXPECT_EQ(back.usageCount, 4);
}

}  // namespace
