/*
 * Builds and tears down a store for one test. The constructor picks a folder or makes a temporary
 * one, fixes the clock, opens a registry with every box and the program's data over it, and then
 * registers itself as the store that the free data() reaches. The destructor closes the boxes,
 * drops the registry, resets the clock and unregisters. reopen() runs closeAll() and openAll()
 * again on the same folder with a new registry.
 */
#include "support/test_store.h"

#include <QDate>
#include <QTime>

#include <stdexcept>

#include "db/dbs.h"
#include "utils/clock.h"

namespace testsupport {

namespace {
// The one open store that the free data() reaches; it is null when no store is open.
TestStore* current = nullptr;
}

AppData& data() {
  if (current == nullptr) throw std::logic_error("No test store is open");
  return current->data();
}

QDateTime defaultNow() { return QDateTime(QDate(2025, 3, 12), QTime(10, 30)); }

TestStore::TestStore(const QString& folder, std::shared_ptr<norv::FileSystem> fs) : fs_(std::move(fs)) {
  if (folder.isEmpty()) {
    tmp_ = std::make_unique<QTemporaryDir>();
    if (!tmp_->isValid()) throw std::runtime_error("cannot make a temporary folder");
    folder_ = tmp_->path();
  } else {
    folder_ = folder;
  }
  // The clock is fixed before the boxes open, so anything stamped while they open gets the known
  // time.
  Clock::setFixed(defaultNow());
  openAll();
  // This is set only after openAll() returns, so a constructor that throws leaves no pointer to a
  // half-built store.
  current = this;
}

TestStore::~TestStore() {
  try {
    closeAll();
  } catch (...) {
    // A box that fails to close leaves its files to the temporary folder's removal.
  }
  norv_.reset();
  Clock::reset();
  if (current == this) current = nullptr;
}

void TestStore::openAll() {
  norv_ = std::make_unique<norv::NorvImpl>(queue_.poster(), fs_);
  norv_->init(folder_.toStdString());
  auto opened = openAllBoxes(*norv_);
  data_ = std::make_unique<AppData>(await(opened));
}

void TestStore::closeAll() {
  // The data over the boxes is dropped before the boxes under it are closed.
  data_.reset();
  if (!norv_) return;
  for (const char* name : kBoxNames) {
    if (!norv_->isBoxOpen(name)) continue;
    auto box = norv_->box(name);
    await(box->close());
  }
  queue_.runPending();
}

void TestStore::reopen() {
  closeAll();
  norv_.reset();
  openAll();
}

}  // namespace testsupport
