// An open box: the keystore in memory and the backend on disk.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "store/backend.h"
#include "store/binary_writer.h"
#include "store/keystore.h"
#include "store/norv.h"
#include "store/ring.h"

namespace norv {

struct RegistryCore;

// More than 60 dead frames and more than 15 % of the entry count.
bool defaultCompactionStrategy(std::size_t entries, std::size_t deletedEntries);

class BoxBaseImpl : public Box, public std::enable_shared_from_this<BoxBaseImpl> {
 public:
  BoxBaseImpl(std::string name, std::weak_ptr<RegistryCore> registry, PostFn post,
              std::unique_ptr<StorageBackendVm> backend);
  ~BoxBaseImpl() override;

  const std::string& name() const override { return name_; }
  bool isOpen() const override { return open_; }

  Completion<> put(const Key& key, Value value) override;
  Completion<> putAll(std::vector<std::pair<Key, Value>> entries) override;
  Completion<> deleteKey(const Key& key) override;
  Completion<> deleteAll(const std::vector<Key>& keys) override;

  std::vector<Key> keys() const override;
  std::vector<Value> values() const override;
  void forEach(const std::function<void(const Key&, const Value&)>& fn) const override;
  void forEachAfter(const Key* after, const std::function<bool(const Key&, const Value&)>& fn) const override;
  void forEachStoredAfter(const Key* after,
                          const std::function<bool(const Key&, const StoredValue&)>& fn) const override;
  std::size_t length() const override;
  bool containsKey(const Key& key) const override;

  Subscription watch(std::function<void(const BoxEvent&)> onEvent, std::function<void()> onClose = {}) override;
  std::shared_ptr<BoxListenable> listenable(std::vector<Key> keys) override;

  Completion<> flush() override;
  const std::optional<std::string>& recoveredSideFile() const override;
  Completion<> compact() override;
  Completion<> close() override;
  Completion<std::optional<FileMark>> mark() override;
  bool forEachKeyWrittenSince(const FileMark& mark, const std::function<void(const Key&)>& fn) const override;
  std::string sideFilePath(const std::string& suffix) const override;
  // The box file as it stands after every write started before this call:
  // a reader of its own and the end of the last whole write, whose bytes do
  // not change until endSnapshot (see StorageBackendVm::snapshot).
  struct Snapshot {
    std::shared_ptr<ReadableFile> file;
    std::uint64_t end = 0;
  };
  Completion<Snapshot> snapshot();
  void endSnapshot() { backend_->endSnapshot(); }
  const PostFn& poster() const { return post_; }

  // Registry side.
  Keystore& keystore() { return keystore_; }
  StorageBackendVm& backend() { return *backend_; }
  // Reads the file into the keystore on the box's worker; done runs on the
  // owner thread.
  void initialize(std::function<void(std::exception_ptr)> done);
  // The registry is going away: stop the worker after its queued work and
  // release the files, leaving the lock file as a crash would.
  void shutdown();

 protected:
  void checkOpen() const;
  Completion<> writeFrames(std::vector<Frame> frames);
  // Hands the writer's bytes (one operation, already applied to the
  // keystore) to the worker; c completes when they are written.
  void queueWrite(const Completion<>& c);
  void afterWrite(const Completion<>& c, std::exception_ptr err);
  void performCompactionIfNeeded(const Completion<>& c);
  void startCompaction(const Completion<>& c);
  void completeLater(const Completion<>& c, std::exception_ptr err = nullptr);

  // The completions of the writes handed to the worker, oldest first. The
  // worker's results come back in the same order; they find the box through
  // a weak pointer, and complete the writes on their own once it is gone.
  struct PendingWrites final : WriteListener {
    std::weak_ptr<BoxBaseImpl> box;
    Ring<std::optional<Completion<>>> completions;
    void writeDone(std::exception_ptr err) override;
  };

  std::string name_;
  std::thread::id owner_ = std::this_thread::get_id();
  std::shared_ptr<PendingWrites> pending_ = std::make_shared<PendingWrites>();
  std::weak_ptr<RegistryCore> registry_;
  PostFn post_;
  bool open_ = true;
  // A write or a compaction started since the open: the file is no longer
  // only what the open read.
  bool fileChangedSinceOpen_ = false;
  // Reused by every write of this box (owner thread): each operation is
  // encoded here once; the keystore copies each record's frame, and the
  // worker's queue copies the operation's bytes for the file.
  BinaryWriterImpl writer_;
  Keystore keystore_;
  // Declared after the keystore: destroyed first, so the worker is stopped
  // while the keystore it may be filling still exists.
  std::unique_ptr<StorageBackendVm> backend_;
};

// The box kind this system uses: every value in memory.
class BoxImpl final : public BoxBaseImpl {
 public:
  using BoxBaseImpl::BoxBaseImpl;
  Value get(const Key& key, const Value& defaultValue = Value()) const override;
  std::optional<Value> find(const Key& key) const override;
};

}  // namespace norv
