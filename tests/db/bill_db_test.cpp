#include <gtest/gtest.h>

#include <algorithm>

#include "db/bill.h"
#include "db/dbs.h"
#include "models/record_error.h"
#include "support/test_store.h"
#include "utils/clock.h"

namespace {

using testsupport::StoreTest;

constexpr qint64 kBase = 1741775415000000;  // 2025-03-12
constexpr qint64 kMinute = 60'000'000;

class BillDBTest : public StoreTest {
 protected:
  BillModel make(qint64 at, const QString& no, double price = 10.0) {
    Clock::setFixedMicros(at);
    return BillModel::create(no, std::nullopt, std::nullopt,
                             {BillItemModel::fromProduct(QStringLiteral("1"), QStringLiteral("Rice"),
                                                         QStringLiteral("p1"), QStringLiteral("kg"), price, 2.0, 0.5)});
  }
};

TEST_F(BillDBTest, PagesOf120NewestFirst) {
  BillDB db(testsupport::data().boxes().bills);
  // Saved in a shuffled order of times so key order and time order differ.
  std::vector<int> order(120);
  for (int i = 0; i < 120; ++i) order[i] = (i * 37) % 120;
  for (int i : order) db.saveBill(make(kBase + i * kMinute, QStringLiteral("INV-%1").arg(i)));
  EXPECT_EQ(db.totalCount(), 120);

  struct Case {
    int page;
    int size;
    int first;  // bill number of the first bill on the page, -1 for none
  };
  for (const Case& c : {Case{1, 50, 119}, Case{2, 50, 69}, Case{3, 20, 19}, Case{4, 0, -1}, Case{9, 0, -1}}) {
    const auto page = db.getPaginatedBills(c.page, 50);
    ASSERT_EQ(static_cast<int>(page.size()), c.size) << "page " << c.page;
    for (int i = 0; i < c.size; ++i) {
      EXPECT_EQ(page[i].billNo, QStringLiteral("INV-%1").arg(c.first - i)) << "page " << c.page;
    }
  }
  drain();  // late change events change nothing
  EXPECT_EQ(db.getPaginatedBills(1, 50)[0].billNo, QStringLiteral("INV-119"));
  EXPECT_EQ(db.getPaginatedBills(3, 50).size(), 20u);
}

TEST_F(BillDBTest, IndexBuiltInSlicesWhileBillsChangeKeepsTimeOrder) {
  // Keys run against time, so the walk over the box meets the newest bill
  // first; bills are saved and deleted between the slices of the build.
  auto box = testsupport::data().boxes().bills;
  for (int i = 0; i < 300; ++i) {
    BillModel b = make(kBase + i * kMinute, QStringLiteral("INV-%1").arg(i));
    await(box->put(QStringLiteral("k%1").arg(999 - i).toStdString(), b.toMap()));
  }
  BillDB db(box);
  int slices = 0;
  std::size_t extra = 0;
  while (!db.warmUp(std::chrono::microseconds(0))) {
    ++slices;
    if (slices == 3) db.saveBill(make(kBase - kMinute, QStringLiteral("INV-early")));
    if (slices == 5) {
      await(box->deleteKey("k700"));  // INV-299, the first bill walked
      drain();
    }
    if (slices == 7) db.saveBill(make(kBase + 500 * kMinute, QStringLiteral("INV-late")));
    // From then on a sale at every slice, some while the walk has ended and
    // the collected bills are being sorted.
    if (slices > 7) {
      db.saveBill(make(kBase + (slices % 300) * kMinute + 30'000'000, QStringLiteral("X%1").arg(slices)));
      ++extra;
    }
  }
  ASSERT_GT(slices, 7) << "the build took several slices";

  const auto& s = db.summaries();
  ASSERT_EQ(s.size(), 301u + extra);
  EXPECT_TRUE(std::is_sorted(s.begin(), s.end(), [](const BillSummary& a, const BillSummary& b) {
    return a.createdAtMicros < b.createdAtMicros;
  }));
  EXPECT_EQ(s.front().createdAtMicros, kBase - kMinute);
  EXPECT_EQ(s[1].createdAtMicros, kBase);
  EXPECT_EQ(s.back().createdAtMicros, kBase + 500 * kMinute);
  const auto page = db.getPaginatedBills(1, 3);
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[0].billNo, QStringLiteral("INV-late"));
  EXPECT_EQ(page[1].billNo, QStringLiteral("INV-298")) << "INV-299 is gone";
  EXPECT_EQ(page[2].billNo, QStringLiteral("INV-297"));
  const auto all = db.getPaginatedBills(1, static_cast<int>(s.size()));
  ASSERT_EQ(all.size(), s.size());
  EXPECT_EQ(all.back().billNo, QStringLiteral("INV-early"));
  EXPECT_GT(extra, 3u) << "sales were saved while the collected bills were sorted";
}

TEST_F(BillDBTest, EmptyBox) {
  BillDB db(testsupport::data().boxes().bills);
  EXPECT_TRUE(db.getPaginatedBills(1, 50).empty());
  EXPECT_EQ(db.totalCount(), 0);
  EXPECT_TRUE(db.summaries().empty());
}

TEST_F(BillDBTest, SavedBillIsSeenAtOnceThroughTheSharedIndexAndByOthersOnItsEvent) {
  // The program's one BillDB (and its copies) share an index: a save is seen
  // at once. A BillDB made separately over the same box follows the box's
  // change events.
  BillDB& program = testsupport::data().bills();
  BillDB history = program;
  BillDB separate(testsupport::data().boxes().bills);
  ASSERT_TRUE(history.getPaginatedBills(1, 50).empty());  // index built
  ASSERT_TRUE(separate.getPaginatedBills(1, 50).empty());
  const BillModel b = make(kBase, QStringLiteral("INV-1000"));
  program.saveBill(b);
  const auto page = history.getPaginatedBills(1, 50);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].toMap(), b.toMap());
  EXPECT_EQ(history.totalCount(), 1);
  drain();
  ASSERT_EQ(separate.getPaginatedBills(1, 50).size(), 1u);
  EXPECT_EQ(separate.summaries().size(), 1u);
}

TEST_F(BillDBTest, SummariesAreOldestFirstWithTotals) {
  BillDB db(testsupport::data().boxes().bills);
  BillModel late = make(kBase + 5 * kMinute, QStringLiteral("B"), 3.0);
  late.discountOverall = 1.0;
  db.saveBill(late);
  db.saveBill(make(kBase, QStringLiteral("A"), 1.0));
  const auto& s = db.summaries();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].createdAtMicros, kBase);
  EXPECT_DOUBLE_EQ(s[0].total(), 1.0 * 2 + 0.5 * 2);
  EXPECT_EQ(s[1].createdAtMicros, late.createdAtMicros);
  EXPECT_EQ(s[1].figures.subtotal, late.figures().subtotal);
  EXPECT_EQ(s[1].figures.tax, late.figures().tax);
  EXPECT_EQ(s[1].figures.discount, 1.0);
  EXPECT_EQ(s[1].total(), late.figures().total);

  db.saveBill(make(kBase + kMinute, QStringLiteral("C")));
  EXPECT_EQ(db.summaries().size(), 3u);
  EXPECT_EQ(db.summaries()[1].createdAtMicros, kBase + kMinute);
}

TEST_F(BillDBTest, BillsWrittenDirectlyArriveByEvent) {
  BillDB db(testsupport::data().boxes().bills);
  ASSERT_TRUE(db.getPaginatedBills(1, 50).empty());
  const BillModel b = make(kBase, QStringLiteral("INV-7"));
  testsupport::data().boxes().bills->put(b.id.toStdString(), b.toMap());
  drain();
  ASSERT_EQ(db.getPaginatedBills(1, 50).size(), 1u);
  EXPECT_EQ(db.summaries().size(), 1u);
}

TEST_F(BillDBTest, AnUnreadableBillFailsPagingAndSummaries) {
  BillDB db(testsupport::data().boxes().bills);
  db.saveBill(make(kBase, QStringLiteral("ok")));
  norv::Map broken = make(kBase + kMinute, QStringLiteral("bad")).toMap();
  broken.set("createdAt", "not a date");
  testsupport::data().boxes().bills->put("broken", broken);
  drain();
  EXPECT_THROW(db.getPaginatedBills(1, 50), RecordError);
  EXPECT_THROW(db.summaries(), RecordError);
  EXPECT_THROW(db.allBills(), RecordError);
  EXPECT_EQ(db.totalCount(), 2);
  await(testsupport::data().boxes().bills->deleteKey("broken"));
  EXPECT_EQ(db.getPaginatedBills(1, 50).size(), 1u);
}

TEST_F(BillDBTest, EqualTimesAllAppear) {
  BillDB db(testsupport::data().boxes().bills);
  for (int i = 0; i < 5; ++i) db.saveBill(make(kBase, QStringLiteral("S%1").arg(i)));
  const auto page = db.getPaginatedBills(1, 3);
  const auto rest = db.getPaginatedBills(2, 3);
  ASSERT_EQ(page.size(), 3u);
  ASSERT_EQ(rest.size(), 2u);
  QStringList all;
  for (const auto& b : page) all << b.billNo;
  for (const auto& b : rest) all << b.billNo;
  all.sort();
  EXPECT_EQ(all, (QStringList{"S0", "S1", "S2", "S3", "S4"}));
}

TEST_F(BillDBTest, AllBillsDecodesInKeyOrder) {
  BillDB db(testsupport::data().boxes().bills);
  const BillModel a = make(kBase + kMinute, QStringLiteral("A"));
  const BillModel b = make(kBase + 2 * kMinute, QStringLiteral("B"));
  db.saveBill(b);
  db.saveBill(a);
  const auto all = db.allBills();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, std::min(a.id, b.id));
}

}  // namespace
