/*
 * Exercises the invoice numbering kept in the main box under invoiceCurrentNumber. Reading the
 * current number leaves the counter alone, while generating one returns it and stores the next;
 * the start number and prefix shape the text. The tests expect the fixture to begin each one from
 * defaults, and the last test reopens the store to show the counter is kept across a reopen.
 */
#include <gtest/gtest.h>

#include "configs/invoice_configs.h"
#include "db/dbs.h"
#include "support/test_store.h"

namespace {

using testsupport::StoreTest;

class InvoiceNumbers : public StoreTest {};

TEST_F(InvoiceNumbers, DefaultsCountFromINV1000) {
  EXPECT_EQ(testsupport::data().invoiceConfigs().getCurrentInvoiceNumber(), QStringLiteral("INV-1000"));
  EXPECT_EQ(testsupport::data().invoiceConfigs().getCurrentInvoiceNumber(), QStringLiteral("INV-1000"));
  EXPECT_EQ(testsupport::data().invoiceConfigs().generateNextInvoiceNumber(), QStringLiteral("INV-1000"));
  EXPECT_EQ(testsupport::data().invoiceConfigs().generateNextInvoiceNumber(), QStringLiteral("INV-1001"));
  // After INV-1000 and INV-1001 have been issued, the stored counter is 1002: it holds the next
  // number to issue, not the last one issued.
  EXPECT_EQ(testsupport::data().invoiceConfigs().getCurrentInvoiceNumber(), QStringLiteral("INV-1002"));
  const auto counter = testsupport::data().boxes().main->find("invoiceCurrentNumber");
  ASSERT_TRUE(counter.has_value());
  EXPECT_EQ(*counter, norv::Value(std::int64_t{1002}));
}

struct NumberCase {
  const char* name;
  qint64 start;        // 0: leave the default
  qint64 counter;      // 0: no number issued yet
  const char* prefix;  // nullptr: default
  const char* expected;
};

class InvoiceNumberForms : public StoreTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(InvoiceNumberForms, Padding) {
  const NumberCase& c = GetParam();
  if (c.start) {
    ASSERT_TRUE(testsupport::data().invoiceConfigs().invoiceStartNumber(c.start));
  }
  if (c.counter) testsupport::data().boxes().main->put("invoiceCurrentNumber", std::int64_t{c.counter});
  if (c.prefix) {
    ASSERT_TRUE(testsupport::data().invoiceConfigs().invoicePrefix(QString::fromLatin1(c.prefix)));
  }
  // Digits are padded to at least four, so 7 gives 0007 and 999 gives 0999, while 9999 and 12345
  // stay as they are. A prefix is upper-cased and nothing is inserted after it, so "no" with start
  // 1 gives NO0001.
  EXPECT_EQ(testsupport::data().invoiceConfigs().getCurrentInvoiceNumber(), QString::fromLatin1(c.expected));
  EXPECT_EQ(testsupport::data().invoiceConfigs().generateNextInvoiceNumber(), QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, InvoiceNumberForms,
                         ::testing::Values(NumberCase{"start7", 7, 0, nullptr, "INV-0007"},
                                           NumberCase{"start1", 1, 0, "no", "NO0001"},
                                           NumberCase{"counter12345", 0, 12345, nullptr, "INV-12345"},
                                           NumberCase{"counter9999", 0, 9999, nullptr, "INV-9999"},
                                           NumberCase{"counter999", 0, 999, nullptr, "INV-0999"},
                                           NumberCase{"bigCounter", 0, 1234567890123, "x", "X1234567890123"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once numbers have been issued, the counter wins: the start number is stored and read back as
// 2000, yet the next number is INV-1004. 0 and -5 are refused and leave 2000 in place.
TEST_F(InvoiceNumbers, StartNumberMattersOnlyBeforeTheFirstNumber) {
  for (int i = 0; i < 4; ++i) testsupport::data().invoiceConfigs().generateNextInvoiceNumber();  // up to INV-1003
  EXPECT_TRUE(testsupport::data().invoiceConfigs().invoiceStartNumber(2000));
  EXPECT_EQ(testsupport::data().invoiceConfigs().invoiceStartNumber(), 2000);
  EXPECT_EQ(testsupport::data().invoiceConfigs().generateNextInvoiceNumber(), QStringLiteral("INV-1004"));
  EXPECT_FALSE(testsupport::data().invoiceConfigs().invoiceStartNumber(0));
  EXPECT_FALSE(testsupport::data().invoiceConfigs().invoiceStartNumber(-5));
  EXPECT_EQ(testsupport::data().invoiceConfigs().invoiceStartNumber(), 2000);
}

TEST_F(InvoiceNumbers, NewPrefixKeepsTheCounterRunning) {
  EXPECT_EQ(testsupport::data().invoiceConfigs().generateNextInvoiceNumber(), QStringLiteral("INV-1000"));
  testsupport::data().invoiceConfigs().invoicePrefix(QStringLiteral("dxb-"));
  // The counter runs on under the new prefix, and the prefix is upper-cased: dxb- gives DXB-1001.
  EXPECT_EQ(testsupport::data().invoiceConfigs().generateNextInvoiceNumber(), QStringLiteral("DXB-1001"));
}

TEST_F(InvoiceNumbers, NullCounterStartsFromTheStartNumber) {
  testsupport::data().invoiceConfigs().invoiceStartNumber(50);
  // A stored null counter counts as no number issued yet, so numbering starts at the start number
  // 50, padded to 0050.
  testsupport::data().boxes().main->put("invoiceCurrentNumber", norv::Value());
  EXPECT_EQ(testsupport::data().invoiceConfigs().generateNextInvoiceNumber(), QStringLiteral("INV-0050"));
  EXPECT_EQ(testsupport::data().invoiceConfigs().generateNextInvoiceNumber(), QStringLiteral("INV-0051"));
}

TEST_F(InvoiceNumbers, NumbersSurviveARestart) {
  testsupport::data().invoiceConfigs().generateNextInvoiceNumber();
  testsupport::data().invoiceConfigs().generateNextInvoiceNumber();
  store->reopen();
  EXPECT_EQ(testsupport::data().invoiceConfigs().generateNextInvoiceNumber(), QStringLiteral("INV-1002"));
}

}  // namespace
