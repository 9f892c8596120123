// Boxes shared with, and left behind by, other processes.
#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.h"
#include "test_util.h"

namespace norv {
namespace {

using test::Harness;

TEST(Processes, ASecondProcessCannotOpenAnOpenBox) {
  Harness h;
  auto box = h.open("bMain");
  h.wait(box->put("before", 1));
  {
    test::ChildProcess child({"hold", h.dir.path(), "BMAIN"});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.readLine(), "locked");
    EXPECT_NE(child.waitExit(), 0);
  }
  // The first process keeps working, and its lock is still in force.
  h.wait(box->put("after", 2));
  EXPECT_TRUE(box->get("before") == Value(1));
  {
    test::ChildProcess child({"hold", h.dir.path(), "bMain"});
    EXPECT_EQ(child.readLine(), "locked");
  }
  h.reset();
  auto again = h.open("bMain");
  EXPECT_EQ(again->keys(), (std::vector<Key>{Key("after"), Key("before")}));
}

TEST(Processes, AProgramStartedWhileABoxIsOpenHoldsNoneOfItsFiles) {
  Harness h;
  auto box = h.open("bMain");
  h.wait(box->put("k", 1));
  h.wait(box->put("k", 2));
  // A program started now (a printer tool, a browser) runs on while the box
  // is compacted and closed.
  test::ChildProcess child({"hold", h.dir.path(), "bOther"});
  ASSERT_TRUE(child.started());
  ASSERT_EQ(child.readLine(), "ready");
  const auto compacted = h.errorOf(box->compact());
  EXPECT_FALSE(compacted) << test::messageOf(compacted);
  EXPECT_EQ(test::readFile(h.boxFile("bmain")), test::encodeFrame("k", Value(2)));
  h.wait(box->close());
  EXPECT_FALSE(std::filesystem::exists(h.dir.file("bmain.lock")));
  // Nor does it hold the lock: the box opens again at once.
  h.reset();
  EXPECT_TRUE(h.open("bMain")->get("k") == Value(2));
  child.closeStdin();
  EXPECT_EQ(child.waitExit(), 0);
}

class KilledWriter : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(AfterAcks, KilledWriter, ::testing::Values(1, 40, 500));

TEST_P(KilledWriter, LeavesAPrefixOfItsWritesWithEveryAcknowledgedOne) {
  Harness h;
  test::ConsoleCapture console;
  std::int64_t acknowledged = -1;
  {
    test::ChildProcess child({"writeloop", h.dir.path(), "bBills"});
    ASSERT_TRUE(child.started());
    for (int i = 0; i < GetParam(); ++i) {
      const std::string line = child.readLine();
      ASSERT_FALSE(line.empty()) << "child stopped early";
      acknowledged = std::stoll(line);
    }
    child.kill9();
    child.waitExit();
    for (const auto& line : child.drainLines()) acknowledged = std::stoll(line);
  }
  ASSERT_GE(acknowledged, GetParam() - 1);
  auto box = h.open("bBills");
  // Keys 0..n-1 with their own values, nothing else; n covers every
  // acknowledged write (a write may reach the file before its ack).
  const auto keys = box->keys();
  ASSERT_GE(static_cast<std::int64_t>(keys.size()), acknowledged + 1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(keys[i] == Key(static_cast<std::int64_t>(i))) << i;
    ASSERT_TRUE(box->get(keys[i]) == Value(static_cast<std::int64_t>(i))) << i;
  }
  // The box goes on working after the crash.
  h.wait(box->put("afterCrash", true));
  h.reset();
  EXPECT_EQ(h.open("bBills")->length(), keys.size() + 1);
}

}  // namespace
}  // namespace norv
