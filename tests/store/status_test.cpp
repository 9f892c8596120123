// The error, completion and owner-loop header on its own: code that only
// waits for the store or catches its error includes nothing else.
#include "store/status.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace norv {
namespace {

TEST(Status, ACompletionFinishedOnAnotherThreadIsSeenThroughTheOwnerLoop) {
  EventQueue loop;
  Completion<std::string> value;
  Completion<> failure;
  std::string order;
  value.then([&] { order += "value "; });
  failure.then([&] { order += "failure"; });
  const PostFn post = loop.poster();
  std::thread worker([&] {
    post([&] { value.complete("done"); });
    post([&] { failure.fail(std::make_exception_ptr(NorvError("Box has already been closed."))); });
  });
  loop.runUntil([&] { return failure.isDone(); });
  worker.join();

  EXPECT_EQ(order, "value failure") << "callbacks ran on the owner, in the order posted";
  EXPECT_EQ(value.wait(), "done");
  try {
    failure.wait();
    FAIL() << "no error";
  } catch (const NorvError& e) {
    EXPECT_STREQ(e.what(), "NorvError: Box has already been closed.");
    EXPECT_EQ(e.message(), "Box has already been closed.");
  }
}

}  // namespace
}  // namespace norv
