#include "store/box_impl.h"

#include <atomic>
#include <stdexcept>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/registry_core.h"

namespace norv {

bool defaultCompactionStrategy(std::size_t entries, std::size_t deletedEntries) {
  // With no entries the ratio is infinite.
  return deletedEntries > 60 && static_cast<double>(deletedEntries) / static_cast<double>(entries) > 0.15;
}

BoxBaseImpl::BoxBaseImpl(std::string name, std::weak_ptr<RegistryCore> registry, PostFn post,
                         std::unique_ptr<StorageBackendVm> backend)
    : name_(std::move(name)),
      registry_(std::move(registry)),
      post_(post),
      writer_(backend->adapters()),
      keystore_(post, &backend->adapters()),
      backend_(std::move(backend)) {
  backend_->setWriteListener(pending_);
}

void BoxBaseImpl::PendingWrites::writeDone(std::exception_ptr err) {
  if (completions.empty()) return;
  const Completion<> c = std::move(*completions.front());
  completions.front().reset();
  completions.popFront();
  if (auto self = box.lock()) {
    self->afterWrite(c, err);
  } else {
    err ? c.fail(err) : c.complete();
  }
}

BoxBaseImpl::~BoxBaseImpl() = default;

namespace {
#ifdef NDEBUG
std::atomic<bool> gOwnerChecks{false};
#else
std::atomic<bool> gOwnerChecks{true};
#endif
}  // namespace

void setOwnerThreadChecks(bool on) { gOwnerChecks = on; }
bool ownerThreadChecks() { return gOwnerChecks; }

void BoxBaseImpl::checkOpen() const {
  if (gOwnerChecks.load(std::memory_order_relaxed) && std::this_thread::get_id() != owner_) {
    throw std::logic_error("Box \"" + name_ + "\" was called from a thread other than its owner's.");
  }
  if (!open_) throw NorvError("Box has already been closed.");
}

void BoxBaseImpl::completeLater(const Completion<>& c, std::exception_ptr err) {
  if (!post_) {
    err ? c.fail(err) : c.complete();
    return;
  }
  post_([c, err] { err ? c.fail(err) : c.complete(); });
}

void BoxBaseImpl::initialize(std::function<void(std::exception_ptr)> done) {
  pending_->box = weak_from_this();
  backend_->initialize(keystore_, std::move(done));
}

void BoxBaseImpl::shutdown() {
  open_ = false;
  backend_->shutdown();
}

Completion<> BoxBaseImpl::put(const Key& key, Value value) {
  checkOpen();
  // Encoded first: a key or value the format cannot hold is refused here,
  // before memory changes and before any byte reaches the file. The
  // keystore keeps the record as these same bytes; the value itself is
  // needed only for the change event.
  writer_.reset();
  writer_.writeFrame(key, &value);
  Completion<> c;
  pending_->completions.prepareBack();  // room made before memory changes
  keystore_.beginTransaction(writer_.data(), &value);
  queueWrite(c);
  return c;
}

Completion<> BoxBaseImpl::putAll(std::vector<std::pair<Key, Value>> entries) {
  std::vector<Frame> frames;
  frames.reserve(entries.size());
  for (auto& [k, v] : entries) frames.push_back(Frame::put(std::move(k), std::move(v)));
  return writeFrames(std::move(frames));
}

Completion<> BoxBaseImpl::deleteKey(const Key& key) { return deleteAll({key}); }

Completion<> BoxBaseImpl::deleteAll(const std::vector<Key>& keys) {
  checkOpen();
  std::vector<Frame> frames;
  for (const auto& k : keys) {
    if (keystore_.containsKey(k)) frames.push_back(Frame::deletion(k));
  }
  return writeFrames(std::move(frames));
}

Completion<> BoxBaseImpl::writeFrames(std::vector<Frame> frames) {
  checkOpen();
  Completion<> c;
  if (frames.empty()) {
    completeLater(c);
    return c;
  }
  // Encode first: a key or value the format cannot hold is refused here,
  // before memory changes and before any byte reaches the file. The
  // keystore keeps each record as these same bytes.
  writer_.reset();
  for (auto& f : frames) writer_.writeFrame(f);
  std::size_t at = 0;
  for (auto& f : frames) {
    f.encoded = writer_.data() + at;
    at += *f.length;
  }
  pending_->completions.prepareBack();  // room made before memory changes
  const bool changed = frames.size() == 1 ? keystore_.beginTransaction(writer_.data(), &frames.front().value)
                                          : keystore_.beginTransaction(std::move(frames));
  if (!changed) {
    writer_.reset();
    completeLater(c);
    return c;
  }
  queueWrite(c);
  return c;
}

void BoxBaseImpl::queueWrite(const Completion<>& c) {
  // The write's result, in the order of the writes, commits or undoes the
  // keystore's change and completes c.
  if (pending_->box.expired()) pending_->box = weak_from_this();
  fileChangedSinceOpen_ = true;
  pending_->completions.prepareBack().emplace(c);
  pending_->completions.pushPrepared();
  backend_->writeFrames(writer_.data(), writer_.size());
  writer_.reset();  // lets go of the room a very large value took
}

void BoxBaseImpl::afterWrite(const Completion<>& c, std::exception_ptr err) {
  if (err) {
    keystore_.cancelTransaction();
    c.fail(err);
    return;
  }
  keystore_.commitTransaction();
  performCompactionIfNeeded(c);
}

void BoxBaseImpl::performCompactionIfNeeded(const Completion<>& c) {
  if (open_ && defaultCompactionStrategy(keystore_.length(), keystore_.deletedEntries())) {
    startCompaction(c);
  } else {
    c.complete();
  }
}

void BoxBaseImpl::startCompaction(const Completion<>& c) {
  // Dead frames counted so far are gone once the compaction has run; those
  // of writes started meanwhile land in the new file and stay counted.
  const std::size_t counted = keystore_.deletedEntries();
  fileChangedSinceOpen_ = true;
  std::weak_ptr<BoxBaseImpl> weak = shared_from_this();
  backend_->compact([weak, c, counted](std::exception_ptr err, bool ran) {
    auto self = weak.lock();
    if (!self) {
      err ? c.fail(err) : c.complete();
      return;
    }
    if (ran) self->backend_->compactionFinished(!err);
    if (err) {
      c.fail(err);
      return;
    }
    if (ran) {
      self->keystore_.subtractDeletedEntries(counted);
    } else {
      self->keystore_.resetDeletedEntries();
    }
    c.complete();
  });
}

Completion<> BoxBaseImpl::flush() {
  checkOpen();
  Completion<> c;
  backend_->flush([c](std::exception_ptr err) { err ? c.fail(err) : c.complete(); });
  return c;
}

const std::optional<std::string>& BoxBaseImpl::recoveredSideFile() const {
  checkOpen();
  return backend_->recoveredSideFile();
}

Completion<std::optional<FileMark>> BoxBaseImpl::mark() {
  checkOpen();
  Completion<std::optional<FileMark>> c;
  backend_->mark([c](std::exception_ptr err, std::optional<FileMark> mark) { err ? c.fail(err) : c.complete(mark); });
  return c;
}

bool BoxBaseImpl::forEachKeyWrittenSince(const FileMark& mark, const std::function<void(const Key&)>& fn) const {
  checkOpen();
  if (fileChangedSinceOpen_) return false;
  const std::uint64_t opened = backend_->openedLength();
  const std::uint8_t* image = keystore_.imageData();
  if (mark.length == 0 || mark.length > opened || image == nullptr) return false;
  if (StorageBackendVm::contentCrcOf(image, mark.length, true) != mark.crc) return false;
  // The open checked these frames (or a checkpoint vouched for them); each
  // is checked again all the same, since a mark whose checksum matched by
  // chance could start in the middle of one. Keys are collected first, so
  // that nothing is called when any frame is out of place.
  const auto size = static_cast<std::size_t>(opened);
  BinaryReaderImpl reader(image, size, backend_->adapters());
  std::vector<Key> keys;
  try {
    for (auto at = static_cast<std::size_t>(mark.length); at < size;) {
      if (!reader.checkFrame(at)) return false;
      keys.push_back(KeyView::of(image + at).toKey());
      at = reader.position();
    }
  } catch (const std::exception&) {
    return false;  // a frame whose checksum matched but whose bytes do not read
  }
  for (const Key& key : keys) fn(key);
  return true;
}

std::string BoxBaseImpl::sideFilePath(const std::string& suffix) const { return backend_->paths().box + suffix; }

Completion<BoxBaseImpl::Snapshot> BoxBaseImpl::snapshot() {
  checkOpen();
  Completion<Snapshot> c;
  backend_->snapshot([c](std::exception_ptr err, std::shared_ptr<ReadableFile> file, std::uint64_t end) {
    err ? c.fail(err) : c.complete(Snapshot{std::move(file), end});
  });
  return c;
}

Completion<> BoxBaseImpl::compact() {
  checkOpen();
  Completion<> c;
  if (keystore_.deletedEntries() == 0) {
    completeLater(c);
    return c;
  }
  startCompaction(c);
  return c;
}

Completion<> BoxBaseImpl::close() {
  if (gOwnerChecks.load(std::memory_order_relaxed) && std::this_thread::get_id() != owner_) {
    throw std::logic_error("Box \"" + name_ + "\" was called from a thread other than its owner's.");
  }
  Completion<> c;
  if (!open_) {
    completeLater(c);
    return c;
  }
  open_ = false;
  keystore_.close();
  if (auto reg = registry_.lock()) reg->unregisterBox(name_, this);
  std::weak_ptr<BoxBaseImpl> weak = weak_from_this();
  backend_->close([c, weak] {
    // The results of every write came before this: none is pending.
    if (auto self = weak.lock()) self->keystore_.releaseImageOfClosedBox();
    c.complete();
  });
  return c;
}

std::vector<Key> BoxBaseImpl::keys() const {
  checkOpen();
  return keystore_.getKeys();
}

std::vector<Value> BoxBaseImpl::values() const {
  checkOpen();
  return keystore_.getValues();
}

void BoxBaseImpl::forEach(const std::function<void(const Key&, const Value&)>& fn) const {
  checkOpen();
  keystore_.forEach(fn);
}

void BoxBaseImpl::forEachAfter(const Key* after, const std::function<bool(const Key&, const Value&)>& fn) const {
  checkOpen();
  keystore_.forEachAfter(after, fn);
}

void BoxBaseImpl::forEachStoredAfter(const Key* after,
                                     const std::function<bool(const Key&, const StoredValue&)>& fn) const {
  checkOpen();
  keystore_.forEachStoredAfter(after, fn);
}

std::size_t BoxBaseImpl::length() const {
  checkOpen();
  return keystore_.length();
}

bool BoxBaseImpl::containsKey(const Key& key) const {
  checkOpen();
  return keystore_.containsKey(key);
}

Subscription BoxBaseImpl::watch(std::function<void(const BoxEvent&)> onEvent, std::function<void()> onClose) {
  checkOpen();
  return keystore_.watch(std::move(onEvent), std::move(onClose));
}

std::shared_ptr<BoxListenable> BoxBaseImpl::listenable(std::vector<Key> keys) {
  checkOpen();
  return std::make_shared<BoxListenable>(shared_from_this(), std::move(keys));
}

Value BoxImpl::get(const Key& key, const Value& defaultValue) const {
  checkOpen();
  const std::uint8_t* f = keystore_.findFrame(key);
  return f ? keystore_.decode(f) : defaultValue;
}

std::optional<Value> BoxImpl::find(const Key& key) const {
  checkOpen();
  return keystore_.get(key);
}

}  // namespace norv
