/*
 * Checks that OpenBillDB keeps the open bill's lines in the main box under "openBill": they come
 * back in order after store->reopen(), saving an empty bill deletes the key, and stored values of
 * the wrong shape make getOpenBill throw RecordError while hasOpenBill answers false.
 */
#include <gtest/gtest.h>

#include "db/open_bill.h"
#include "models/record_error.h"
#include "support/test_store.h"

namespace {

using testsupport::StoreTest;

class OpenBillDBTest : public StoreTest {
 protected:
  // Looked up through testsupport::data() on each call instead of held in a field, so calls after
  // store->reopen() use whatever data() gives then.
  OpenBillDB& db() { return testsupport::data().openBill(); }
  std::shared_ptr<norv::Box> mainBox() { return testsupport::data().boxes().main; }

  // fromProduct takes price, then quantity, then tax: the second line is 1.25 kg at 10.0, so the
  // round trip must keep fractions and order.
  static std::vector<BillItemModel> twoLines() {
    return {BillItemModel::fromProduct(QStringLiteral("6291041500213"), QStringLiteral("Milk 1L"), QStringLiteral("p1"),
                                       QStringLiteral("pc"), 6.5, 3.0, 0.33),
            BillItemModel::fromProduct(QStringLiteral("200"), QStringLiteral("Tomatoes"), QStringLiteral("p2"),
                                       QStringLiteral("kg"), 10.0, 1.25, 0.5)};
  }
};

TEST_F(OpenBillDBTest, LinesComeBackInOrderAfterAReopen) {
  EXPECT_TRUE(db().getOpenBill().empty());
  EXPECT_FALSE(db().hasOpenBill());
  const auto lines = twoLines();
  await(db().saveOpenBill(lines));
  // Beside the current customer, which it leaves alone.
  await(testsupport::data().customers().setCurrentCustomer(QStringLiteral("c1")));
  // Reading after a reopen checks what was written; comparing toMap() of each line makes every
  // field count.
  store->reopen();
  const auto back = db().getOpenBill();
  ASSERT_EQ(back.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(back[i].toMap(), lines[i].toMap()) << i;
  EXPECT_TRUE(db().hasOpenBill());
  // Saving the bill left the main box's other key in place.
  EXPECT_TRUE(mainBox()->containsKey("curCustomer"));
}

TEST_F(OpenBillDBTest, AnEmptyBillRemovesTheKey) {
  await(db().saveOpenBill(twoLines()));
  ASSERT_TRUE(mainBox()->containsKey("openBill"));
  // An empty list deletes the key rather than storing an empty list; the reopen below shows the
  // deletion was written.
  await(db().saveOpenBill({}));
  EXPECT_FALSE(mainBox()->containsKey("openBill"));
  EXPECT_TRUE(db().getOpenBill().empty());
  // Clearing what is already clear completes without a write.
  const auto again = db().removeOpenBill();
  // With no key to remove, the returned result is already done when the call returns.
  EXPECT_TRUE(again.isDone());
  store->reopen();
  EXPECT_FALSE(mainBox()->containsKey("openBill"));
}

// The stored shape, written out by hand: a list of line maps with the nine
// keys of a bill line. Lines stored this way must keep reading.
TEST_F(OpenBillDBTest, ReadsTheStoredShape) {
  norv::Map line;
  line.append("id", "[#0a1b2]");
  line.append("name", "Tomatoes");
  line.append("productId", "01hzy0b8w3p8r5c7a2e4d6f8g0");
  line.append("barcode", "200");
  line.append("price", 10.0);
  line.append("tax", 0.5);
  line.append("quantity", 1.25);
  line.append("unit", "kg");
  line.append("discount", 0.0);
  // Put straight into the box, so the read does not depend on saveOpenBill's own writing.
  await(mainBox()->put("openBill", norv::List{norv::Value(line)}));
  store->reopen();
  const auto lines = db().getOpenBill();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].id, QStringLiteral("[#0a1b2]"));
  EXPECT_EQ(lines[0].name, QStringLiteral("Tomatoes"));
  EXPECT_EQ(lines[0].barcode, QStringLiteral("200"));
  EXPECT_EQ(lines[0].price, 10.0);
  EXPECT_EQ(lines[0].tax, 0.5);
  EXPECT_EQ(lines[0].quantity, 1.25);
  EXPECT_EQ(lines[0].unit, QStringLiteral("kg"));
  EXPECT_EQ(lines[0].toMap(), line);
}

TEST_F(OpenBillDBTest, AnUnreadableStoredBillFailsToRead) {
  norv::Map noId;
  noId.append("name", "Tomatoes");
  noId.append("productId", "p2");
  noId.append("price", 10.0);
  // A bare text, a lone map instead of a list, a list of numbers, and a line lacking "id": none of
  // them reads as lines.
  const std::vector<std::pair<const char*, norv::Value>> cases = {
      {"text", norv::Value("[#0a1b2]")},
      {"map", norv::Value(noId)},
      {"list of numbers", norv::Value(norv::List{norv::Value(1), norv::Value(2)})},
      {"line without id", norv::Value(norv::List{norv::Value(noId)})},
  };
  for (const auto& [name, value] : cases) {
    await(mainBox()->put("openBill", value));
    EXPECT_THROW(db().getOpenBill(), RecordError) << name;
  }
  // Only a list with lines counts as an open bill.
  await(mainBox()->put("openBill", norv::Value("x")));
  // Unlike getOpenBill, hasOpenBill does not throw on a non-list value; it answers false.
  EXPECT_FALSE(db().hasOpenBill());
  await(mainBox()->put("openBill", norv::List{}));
  EXPECT_FALSE(db().hasOpenBill());
  EXPECT_TRUE(db().getOpenBill().empty());
}

}  // namespace
