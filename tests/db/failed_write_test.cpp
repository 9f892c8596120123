// A write whose file work fails is undone in the box; the repositories'
// indexes must then give the old record again, never the refused one.
#include <gtest/gtest.h>

#include "db/app_data.h"
#include "db/bill.h"
#include "db/dbs.h"
#include "db/product.h"
#include "store/fault_file_system.h"
#include "support/test_store.h"

namespace {

using Op = norv::FaultInjectingFileSystem::Op;

// Each test gets a fresh fault-injecting file system and a store built over it.
class FailedWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = std::make_shared<norv::FaultInjectingFileSystem>();
    store = std::make_unique<testsupport::TestStore>(QString(), fs);
  }
  void TearDown() override {
    // Faults are cleared before the store is reset, so the store's own file work during teardown
    // is not refused.
    fs->clear();
    store.reset();
  }
  std::shared_ptr<norv::FaultInjectingFileSystem> fs;
  std::unique_ptr<testsupport::TestStore> store;
};

TEST_F(FailedWrite, ProductIndexReturnsToTheStoredRecord) {
  Product p(QStringLiteral("Tea"), QStringLiteral("111"), 2, 1, QString(), 1, QString(), std::nullopt);
  store->await(testsupport::data().products().saveProduct(p));
  ASSERT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("111"))->id, p.id);

  // Every append fails from here on.
  fs->failAlways(Op::Append, 28 /* ENOSPC */);
  Product changed = p;
  changed.barcode = QStringLiteral("222");
  changed.usageCount = 50;
  // Not awaited, so the check below runs while the write is still pending.
  auto write = testsupport::data().products().saveProduct(changed);
  // Until the disk answers, the box and the index hold the new record.
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("222"))->id, p.id);
  // Runs the queue until the write settles with its error; drain then lets the undo reach the
  // indexes.
  store->queue().runUntil([&] { return write.isDone(); });
  EXPECT_TRUE(write.error());
  store->drain();

  // The refused barcode 222 and usageCount 50 are both gone; 111 maps back to the product.
  EXPECT_EQ(testsupport::data().products().getProduct(p.id)->barcode, QStringLiteral("111"));
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("222")));
  ASSERT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  EXPECT_EQ(testsupport::data().products().getMostUsedProducts()[0].usageCount, 0);
}

TEST_F(FailedWrite, RefusedBillLeavesTheHistory) {
  // A BillDB built directly over the bills box.
  BillDB db(testsupport::data().boxes().bills);
  const BillModel kept = BillModel::create(QStringLiteral("INV-1000"), std::nullopt, std::nullopt, {});
  store->await(db.saveBill(kept));
  ASSERT_EQ(db.getPaginatedBills(1, 50).size(), 1u);

  fs->failAlways(Op::Append, 5 /* EIO */);
  const BillModel refused = BillModel::create(QStringLiteral("INV-1001"), std::nullopt, std::nullopt, {});
  auto write = db.saveBill(refused);
  // While the write is pending, the refused bill is listed.
  EXPECT_EQ(db.getPaginatedBills(1, 50).size(), 2u);
  store->queue().runUntil([&] { return write.isDone(); });
  EXPECT_TRUE(write.error());
  store->drain();

  const auto page = db.getPaginatedBills(1, 50);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].billNo, QStringLiteral("INV-1000"));
  // The summaries and totalCount fall back to one as well, not just the page.
  EXPECT_EQ(db.summaries().size(), 1u);
  EXPECT_EQ(db.totalCount(), 1);
}

TEST_F(FailedWrite, SettingsSaveNamesTheFieldsWhoseWriteFailed) {
  fs->failAlways(Op::Append, 28 /* ENOSPC */);
  // The bad email is refused before any write. The other three fields are written and every append
  // fails, so nothing is stored and writeError is set.
  auto saving = testsupport::data().storeConfigs().updateStoreData(
      {.address = "Souk", .email = "bad", .name = "Corner", .phone = "+971 4 123 4567"});
  // Nothing is reported before the writes have landed.
  EXPECT_FALSE(saving.isDone());
  const settings::SaveResult r = store->await(saving);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.refused, QStringList{"storeEmail"});
  EXPECT_EQ(r.failed, (QStringList{"storeName", "storeAddress", "storePhone"}));
  EXPECT_TRUE(r.stored.isEmpty());
  EXPECT_FALSE(r.writeError.isEmpty());
  fs->clear();
  // With faults cleared, storeName still reads empty, so the failed value was not kept in memory.
  EXPECT_EQ(testsupport::data().storeConfigs().storeName(), QString());
}

}  // namespace
