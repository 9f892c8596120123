// A store for tests: a temporary documents folder, a registry whose events
// and completions run on an EventQueue drained by the test, the seven boxes
// opened as start-up opens them with the program's data (repositories and
// settings) over them, and the clock fixed at a known time. Everything is
// undone on destruction.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "db/app_data.h"
#include "store/norv.h"

namespace testsupport {

// Wednesday 12 March 2025, 10:30 local time.
QDateTime defaultNow();

class TestStore {
 public:
  // folder: an existing folder to use instead of a fresh temporary one (its
  // files are left in place). fs: the file system under the store (the real
  // one when null), e.g. a norv::FaultInjectingFileSystem.
  explicit TestStore(const QString& folder = {}, std::shared_ptr<norv::FileSystem> fs = nullptr);
  ~TestStore();
  TestStore(const TestStore&) = delete;
  TestStore& operator=(const TestStore&) = delete;

  const QString& folder() const { return folder_; }
  norv::NorvImpl& norv() { return *norv_; }
  // The program's data over the open boxes (made anew by reopen()).
  AppData& data() { return *data_; }
  const Boxes& boxes() { return data_->boxes(); }
  norv::EventQueue& queue() { return queue_; }

  // Runs every event and completion queued so far.
  void drain() { queue_.runPending(); }

  // Drives the owner loop until the completion is done, then gives its value
  // or rethrows its error.
  template <class T>
  decltype(auto) await(const norv::Completion<T>& c) {
    queue_.runUntil([&] { return c.isDone(); });
    return c.wait();
  }

  // Closes every box (waiting for their files), drops the handles, and opens
  // the seven boxes again from the same folder in a new registry.
  void reopen();
  // Closes every box and drops the handles.
  void closeAll();

 private:
  void openAll();

  std::unique_ptr<QTemporaryDir> tmp_;
  QString folder_;
  norv::EventQueue queue_;
  std::shared_ptr<norv::FileSystem> fs_;
  std::unique_ptr<norv::NorvImpl> norv_;
  std::unique_ptr<AppData> data_;
};

// The data of the TestStore alive now (tests make one at a time), for table
// cases written outside a fixture.
AppData& data();

// A gtest fixture owning a TestStore.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store = std::make_unique<TestStore>(); }
  void TearDown() override { store.reset(); }

  void drain() { store->drain(); }
  template <class T>
  decltype(auto) await(const norv::Completion<T>& c) {
    return store->await(c);
  }

  std::unique_ptr<TestStore> store;
};

}  // namespace testsupport
