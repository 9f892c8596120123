#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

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
  EXPECT_DOUBLE_EQ(s[1].total(), 3.0 * 2 + 0.5 * 2 - 1.0) << "the overall discount is taken off";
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

// The index against a plain model of the box: random new bills (saved, or
// put in the box by someone else, under string and integer keys), changes
// of a bill's time and total, deletions and keys deleted and used again,
// with times that often tie so that key order decides. After every round the
// summaries must be the model's bills in (time, key) order and the pages the
// same newest first. In one case the changes come between the slices of the
// build, the walk's and the sort's.
struct ModelCase {
  const char* name;
  int initial;  // bills in the box before the index is made
  bool sliced;  // built a slice at a time, with a change after each slice
  int rounds;
  unsigned seed;
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class BillIndexModelTest : public BillDBTest, public ::testing::WithParamInterface<ModelCase> {
 protected:
  struct Held {
    qint64 at;
    double total;
    QString billNo;
  };

  norv::Key newKey() {
    switch (rng() % 8) {
      case 0: return norv::Key(static_cast<std::int64_t>(rng() % 4096));
      case 1: return norv::Key(std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 4)));
      default: {
        std::string s(26, '0');  // like a bill's id
        for (char& c : s) c = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"[rng() % 32];
        return norv::Key(s);
      }
    }
  }
  qint64 randomTime() {
    switch (rng() % 6) {
      case 0: return kBase + static_cast<qint64>(rng() % 4) * 400 * 24 * 60 * kMinute;  // years apart
      case 1: return -static_cast<qint64>(rng() % 3) * kMinute;                         // 1970 and before
      default: return kBase + static_cast<qint64>(rng() % 40) * kMinute;                // ties are common
    }
  }

  // Writes a bill under key: by saveBill when it can, else into the box.
  void write(BillDB& db, const norv::Key& key, bool bySave) {
    BillModel b = make(randomTime(), QStringLiteral("N%1").arg(++written), 1.0 + rng() % 50);
    if (key.isString() && bySave) {
      b.id = QString::fromStdString(key.asString());
      db.saveBill(b);
    } else {
      await(db.box()->put(key, b.toMap()));
    }
    model[key] = Held{b.createdAtMicros, b.figures().total, b.billNo};
  }

  void randomChange(BillDB& db) {
    const unsigned r = rng() % 100;
    if (model.empty() || r < 40) {
      write(db, newKey(), rng() % 2);
    } else if (r < 65) {
      write(db, pick(), rng() % 2);  // a new time and total
    } else if (r < 85) {
      const norv::Key key = pick();
      await(db.box()->deleteKey(key));
      model.erase(key);
      deleted.push_back(key);
    } else if (!deleted.empty()) {
      write(db, deleted[rng() % deleted.size()], rng() % 2);  // a key used again
    }
    drain();
  }

  norv::Key pick() {
    auto it = model.begin();
    std::advance(it, static_cast<long>(rng() % model.size()));
    return it->first;
  }

  void expectModel(BillDB& db, const std::string& when) {
    std::vector<std::pair<norv::Key, Held>> want(model.begin(), model.end());
    std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
    const auto& s = db.summaries();
    ASSERT_EQ(s.size(), want.size()) << when;
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(s[i].createdAtMicros, want[i].second.at) << when << ", bill " << i;
      ASSERT_EQ(s[i].total(), want[i].second.total) << when << ", bill " << i;
    }
    const int n = static_cast<int>(want.size());
    const auto all = db.getPaginatedBills(1, n + 1);
    ASSERT_EQ(static_cast<int>(all.size()), n) << when;
    for (int i = 0; i < n; ++i) ASSERT_EQ(all[i].billNo, want[n - 1 - i].second.billNo) << when << ", newest " << i;
    const auto page = db.getPaginatedBills(3, 7);
    for (int i = 0; i < static_cast<int>(page.size()); ++i) {
      ASSERT_EQ(page[i].billNo, want[n - 1 - 14 - i].second.billNo) << when << ", page 3";
    }
    EXPECT_EQ(page.size(), static_cast<std::size_t>(std::clamp(n - 14, 0, 7))) << when;
    EXPECT_EQ(db.totalCount(), n) << when;
  }

  std::mt19937 rng{GetParam().seed};
  std::map<norv::Key, Held> model;  // in key order, as equal times must be
  std::vector<norv::Key> deleted;
  int written = 0;
};

TEST_P(BillIndexModelTest, FollowsTheBoxInTimeThenKeyOrder) {
  const ModelCase& c = GetParam();
  BillDB db(testsupport::data().boxes().bills);
  for (int i = 0; i < c.initial; ++i) write(db, newKey(), false);
  BillDB index(db.box());  // made now: the bills above are met by its walk
  if (c.sliced) {
    int slices = 0;
    while (!index.warmUp(std::chrono::microseconds(0))) {
      randomChange(index);
      ++slices;
    }
    ASSERT_GT(slices, 10) << "the build took many slices";
  }
  ASSERT_NO_FATAL_FAILURE(expectModel(index, "built"));
  for (int round = 0; round < c.rounds; ++round) {
    for (int i = 0; i < 12; ++i) randomChange(index);
    ASSERT_NO_FATAL_FAILURE(expectModel(index, "round " + std::to_string(round)));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BillIndexModelTest,
                         ::testing::Values(ModelCase{"FromAnEmptyBox", 0, false, 40, 7},
                                           ModelCase{"BuiltAtOnce", 400, false, 25, 11},
                                           ModelCase{"ChangesWhileBuiltInSlices", 600, true, 10, 13},
                                           ModelCase{"ChangesWhileBuiltInSlicesAgain", 300, true, 10, 17}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Sessions of the program: each builds the index (a slice at a time, with
// changes between the slices), changes bills, and most save the index as
// the program does at its end; a session in between changes bills without
// building the index, as a run that ends before its warm-up does. A build
// after a save starts from the saved index and reads only what was written
// since, and must still give what a walk over the box gives.
TEST_P(BillIndexModelTest, ASavedIndexIsTakenUpAtTheNextStartAndBroughtUpToDate) {
  const ModelCase& c = GetParam();
  {
    BillDB db(testsupport::data().boxes().bills);
    for (int i = 0; i < c.initial; ++i) write(db, newKey(), false);
  }
  bool saved = false;
  std::uintmax_t size = 0;  // of the box file at the last save
  for (int session = 0; session < 6; ++session) {
    store->reopen();
    const std::string when = "session " + std::to_string(session);
    BillDB db(testsupport::data().boxes().bills);
    // The box compacts itself once enough records are dead; a saved index
    // is not taken up after that.
    const std::uintmax_t now = std::filesystem::file_size(db.box()->sideFilePath(""));
    if (now < size) saved = false;
    size = now;
    if (session == 3) {
      for (int i = 0; i < 12; ++i) randomChange(db);  // the index is never built
      continue;
    }
    while (!db.warmUp(std::chrono::microseconds(0))) {
      if (c.sliced) randomChange(db);
    }
    EXPECT_EQ(db.startedFromSaved(), saved) << when;
    ASSERT_NO_FATAL_FAILURE(expectModel(db, when));
    for (int i = 0; i < 12; ++i) randomChange(db);
    ASSERT_NO_FATAL_FAILURE(expectModel(db, when + ", changed"));
    if (session != 4) {
      const auto mark = await(db.box()->mark());
      saved = mark && db.saveIndex(*mark);
      EXPECT_TRUE(saved) << when;
      size = std::filesystem::file_size(db.box()->sideFilePath(""));
    }
  }
}

// A saved index that cannot be trusted is passed over for the walk, which
// gives every bill as the box holds it.
TEST_F(BillDBTest, ASavedIndexThatDoesNotMatchIsPassedOver) {
  struct Case {
    const char* name;
    // On the saved file, or through the box in a session between.
    std::function<void(const std::string& savedFile)> between;
    // In the session that builds the index, before the build.
    bool writeFirst = false;
  };
  auto spoilByte = [](const std::string& file, long at) {
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray b = f.readAll();
    b[static_cast<qsizetype>(at < 0 ? b.size() + at : at)] ^= 0x10;
    f.seek(0);
    f.write(b);
  };
  QByteArray olderCopy;
  auto putBack = [&] {
    QFile box(QString::fromStdString(testsupport::data().boxes().bills->sideFilePath("")));
    store->closeAll();
    ASSERT_TRUE(box.open(QIODevice::WriteOnly | QIODevice::Truncate));
    box.write(olderCopy);
    box.close();
  };
  const std::vector<Case> cases = {
      {"a flipped bit among the bills", [&](const std::string& f) { spoilByte(f, 200); }},
      {"a flipped bit in the mark", [&](const std::string& f) { spoilByte(f, 9); }},
      {"a flipped bit in its CRC", [&](const std::string& f) { spoilByte(f, -1); }},
      {"cut short",
       [](const std::string& f) {
         QFile file(QString::fromStdString(f));
         ASSERT_TRUE(file.resize(file.size() - 30));
       }},
      {"the box compacted since",
       [this](const std::string&) {
         auto box = testsupport::data().boxes().bills;
         std::vector<norv::Key> keys = box->keys();
         for (std::size_t i = 0; i < keys.size(); i += 2) await(box->deleteKey(keys[i]));
         await(box->compact());
       }},
      {"a bill written before the build", nullptr, true},
      // A backup made while the first 100 bills were in, put back: the saved
      // index holds bills the box does not, and the box may hold others.
      {"an older copy of the box put back", [&](const std::string&) { putBack(); }},
      {"an older copy put back and bills made since",
       [&](const std::string&) {
         putBack();
         store->reopen();
         BillDB db(testsupport::data().boxes().bills);
         for (int i = 0; i < 150; ++i) db.saveBill(make(kBase, QStringLiteral("NEW-%1").arg(i), 2));
         await(db.box()->flush());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_unique<testsupport::TestStore>();
    std::string savedFile;
    {
      BillDB db(testsupport::data().boxes().bills);
      db.warmUp(std::chrono::hours(1));
      for (int i = 0; i < 200; ++i) {
        db.saveBill(make(kBase + (i % 7) * kMinute, QStringLiteral("INV-%1").arg(i), i));
        if (i == 99) {
          await(db.box()->flush());
          QFile box(QString::fromStdString(db.box()->sideFilePath("")));
          ASSERT_TRUE(box.open(QIODevice::ReadOnly));
          olderCopy = box.readAll();
        }
      }
      ASSERT_TRUE(db.saveIndex(*await(db.box()->mark())));
      savedFile = db.box()->sideFilePath(".bills1");
    }
    store->reopen();
    if (c.between) c.between(savedFile);
    store->reopen();
    auto box = testsupport::data().boxes().bills;
    if (c.writeFirst) await(box->put("late", make(kBase, QStringLiteral("INV-late"), 3).toMap()));
    // What the walk over the box gives.
    std::vector<std::pair<qint64, double>> want;
    box->forEach([&](const norv::Key&, const norv::Value& v) {
      const BillModel b = BillModel::fromValue(v);
      want.emplace_back(b.createdAtMicros, b.figures().total);
    });
    BillDB db(box);
    db.warmUp(std::chrono::hours(1));
    EXPECT_FALSE(db.startedFromSaved());
    std::vector<std::pair<qint64, double>> got;
    for (const BillSummary& s : db.summaries()) got.emplace_back(s.createdAtMicros, s.total());
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}
