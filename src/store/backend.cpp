#include "store/backend.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <unordered_map>

#if defined(__linux__)
#include <pthread.h>
#endif

#include "store/adler32.h"
#include "store/crc32.h"
#include "store/frame_helper.h"

namespace norv {

// ---- ReadWriteSync ----

ReadWriteSync::ReadWriteSync(std::function<void(const std::uint8_t*, std::size_t)> writeBytes,
                             std::function<void()> afterBatch)
    : writeBytes_(std::move(writeBytes)), afterBatch_(std::move(afterBatch)) {
  // The worker learns its own id under the lock before it looks at any task.
  std::lock_guard l(mu_);
  thread_ = std::thread([this] { run(); });
  workerId_ = thread_.get_id();
}

ReadWriteSync::~ReadWriteSync() { stop(); }

void ReadWriteSync::wake(bool wasIdle) {
  if (wasIdle) cv_.notify_one();
}

void ReadWriteSync::push(std::function<void()> task) {
  bool idle;
  {
    std::lock_guard l(mu_);
    tasks_.push_back(Task{std::move(task), nullptr, 0});
    idle = waiting_;
  }
  wake(idle);
}

void ReadWriteSync::syncWriteBytes(const std::uint8_t* data, std::size_t n) {
  bool idle;
  {
    std::lock_guard l(mu_);
    tasks_.emplace_back();
    try {
      if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < n) {
        if (!spare_.empty() && n <= spare_.back().capacity) {
          chunks_.push_back(std::move(spare_.back()));
          spare_.pop_back();
        } else {
          const std::size_t room = std::max(n, kChunkBytes);
          chunks_.push_back(Chunk{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[room]), room, 0});
        }
      }
    } catch (...) {
      tasks_.pop_back();
      throw;
    }
    Chunk& c = chunks_.back();
    std::uint8_t* at = c.bytes.get() + c.used;
    if (n != 0) std::memcpy(at, data, n);
    c.used += n;
    tasks_.back().data = at;
    tasks_.back().size = n;
    idle = waiting_;
  }
  wake(idle);
}

void ReadWriteSync::stop() {
  {
    std::lock_guard l(mu_);
    stopping_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void ReadWriteSync::run() {
#if defined(__linux__)
  pthread_setname_np(pthread_self(), "norv-box");
#endif
  std::vector<Task> batch;
  std::vector<Chunk> batchChunks;
  for (;;) {
    {
      std::unique_lock l(mu_);
      // The chunks of the last batch are written: they take new bytes.
      for (Chunk& c : batchChunks) {
        if (spare_.size() < kSpareChunks && c.capacity == kChunkBytes) {
          c.used = 0;
          spare_.push_back(std::move(c));
        }
      }
      batchChunks.clear();
      if (tasks_.empty() && spare_.size() > kIdleSpareChunks) spare_.resize(kIdleSpareChunks);
      waiting_ = true;
      cv_.wait(l, [&] { return stopping_ || !tasks_.empty(); });
      waiting_ = false;
      if (tasks_.empty()) return;
      batch.swap(tasks_);
      batchChunks.swap(chunks_);
    }
    for (auto& task : batch) {
      // Tasks catch their own errors and report them to the owner.
      if (task.fn) {
        task.fn();
        task.fn = nullptr;  // let go of what the task held before the next one runs
      } else {
        writeBytes_(task.data, task.size);
      }
    }
    batch.clear();
    if (afterBatch_) afterBatch_();
  }
}

// ---- StorageBackendVm ----

// Runs the results of one worker batch on the owner thread, in order. Should
// one of them throw, the rest are handed on in a post of their own, as if
// each had been posted alone.
void StorageBackendVm::runDoneBatch(const PostFn& post, const std::shared_ptr<WriteListener>& writes,
                                    std::vector<Done> batch, std::size_t from) {
  for (std::size_t i = from; i < batch.size(); ++i) {
    try {
      if (batch[i].fn) {
        batch[i].fn();
      } else if (writes) {
        writes->writeDone(batch[i].writeError);
      }
    } catch (...) {
      if (i + 1 < batch.size()) {
        post([post, writes, batch = std::move(batch), next = i + 1]() mutable {
          runDoneBatch(post, writes, std::move(batch), next);
        });
      }
      throw;
    }
  }
}

// One wait of the owner thread for the worker (see whileOwnerWaits).
struct StorageBackendVm::OwnerPause {
  enum class State { Asked, Waiting, Done, Dropped };
  std::mutex mu;
  std::condition_variable cv;
  State state = State::Asked;
  // The owner will not take the pause (if it has not yet).
  void drop() {
    std::lock_guard l(mu);
    if (state != State::Asked) return;
    state = State::Dropped;
    cv.notify_all();
  }
  void set(State s) {
    std::lock_guard l(mu);
    state = s;
    cv.notify_all();
  }
};

StorageBackendVm::StorageBackendVm(std::shared_ptr<FileSystem> fs, BoxPaths paths, AdapterTable adapters, PostFn post)
    : fs_(std::move(fs)),
      paths_(std::move(paths)),
      adapters_(std::move(adapters)),
      post_(std::move(post)),
      mappingPinsFile_(fs_->mappingPinsFile()),
      sync_([this](const std::uint8_t* bytes, std::size_t n) { writeQueued(bytes, n); }, [this] { flushDone(); }) {}

StorageBackendVm::~StorageBackendVm() { shutdown(); }

void StorageBackendVm::shutdown() {
  // A worker waiting for the owner to take a pause gives up: the owner may
  // be this thread, about to wait for the worker.
  {
    std::lock_guard l(pauseMu_);
    ownerGone_ = true;
    if (pause_) pause_->drop();
  }
  sync_.stop();
  // The worker has stopped: its files are this thread's now.
  writeCheckpoint();
  releaseFiles(false);
}

bool StorageBackendVm::whileOwnerWaits(const std::function<void()>& fn) {
  if (!post_) {
    // Nothing is handed to an owner thread: none is running alongside.
    fn();
    return true;
  }
  // Held by the task posted to the owner: when the last copy of the task
  // goes without having run (a post function that drops it), so does the
  // pause.
  struct PauseTicket {
    std::shared_ptr<OwnerPause> pause;
    ~PauseTicket() {
      if (pause) pause->drop();
    }
  };
  auto pause = std::make_shared<OwnerPause>();
  {
    std::lock_guard l(pauseMu_);
    if (ownerGone_) return false;
    pause_ = pause;
  }
  // The results of earlier work go first, so that by the time the owner
  // waits it has settled every write that reached the file before.
  flushDone();
  auto ticket = std::make_shared<PauseTicket>();
  ticket->pause = pause;
  post_([ticket] {
    OwnerPause& p = *ticket->pause;
    std::unique_lock l(p.mu);
    if (p.state != OwnerPause::State::Asked) return;
    p.state = OwnerPause::State::Waiting;
    p.cv.notify_all();
    p.cv.wait(l, [&] { return p.state == OwnerPause::State::Done; });
  });
  ticket.reset();
  bool taken;
  {
    std::unique_lock l(pause->mu);
    pause->cv.wait(l, [&] { return pause->state != OwnerPause::State::Asked; });
    taken = pause->state == OwnerPause::State::Waiting;
  }
  auto finish = [&] {
    if (taken) pause->set(OwnerPause::State::Done);
    std::lock_guard l(pauseMu_);
    pause_.reset();
  };
  if (!taken) {
    finish();
    return false;
  }
  try {
    fn();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return true;
}

void StorageBackendVm::truncateBox(std::uint64_t length, bool opening) {
  if (!imageHoldsBox_) {
    writeRaf_->truncate(length);
    return;
  }
  // The records keep their offsets. The new view is of the whole file as it
  // is after the cut, or as it was if the cut failed; the records lie before
  // `length` either way.
  std::exception_ptr cutError;
  bool mapped = false;
  auto move = [&] {
    keystore_->moveImage(
        [](std::uint64_t offset, std::uint64_t& to) {
          to = offset;
          return true;
        },
        [&](std::size_t& size) {
          try {
            writeRaf_->truncate(length);
          } catch (...) {
            cutError = std::current_exception();
          }
          RawBytes view = fs_->readAllRaw(paths_.box, size);
          mapped = view.get_deleter().mappedLength > 0;
          return view;
        },
        true);
  };
  if (opening) {
    move();  // a failure fails the open, and the keystore goes with the box
  } else {
    try {
      if (!whileOwnerWaits(move)) throw NorvError("The box " + paths_.box + " is closing.");
    } catch (...) {
      if (keystore_->imageLost()) {
        // The file could be read neither mapped nor into memory: the records
        // read at open are gone from memory, and the box must not answer
        // from what is left.
        consoleLine("The box file " + paths_.box + " could not be read again after it was cut; stopping.");
        std::terminate();
      }
      throw;
    }
  }
  imageHoldsBox_ = mapped;
  if (cutError) std::rethrow_exception(cutError);
}

void StorageBackendVm::postDone(std::function<void()> fn) {
  if (!post_) return;
  if (sync_.onWorker()) {
    doneBatch_.push_back(Done{std::move(fn), nullptr});
  } else {
    post_(std::move(fn));
  }
}

void StorageBackendVm::flushDone() {
  sizeChecked_ = false;
  if (doneBatch_.empty()) return;
  if (doneBatch_.size() == 1 && doneBatch_.front().fn) {
    post_(std::move(doneBatch_.front().fn));
    doneBatch_.clear();
    return;
  }
  post_([post = post_, writes = writeListener_, batch = std::move(doneBatch_)]() mutable {
    runDoneBatch(post, writes, std::move(batch), 0);
  });
  doneBatch_.clear();
}

void StorageBackendVm::initialize(Keystore& keystore, std::function<void(std::exception_ptr)> done) {
  sync_.syncExclusive([this, &keystore, done = std::move(done)]() mutable {
    std::exception_ptr err;
    try {
      doInitialize(keystore);
    } catch (...) {
      err = std::current_exception();
      // A half-open box gives back what it took; the lock file is deleted
      // only if this box held the lock, so a running holder is not disturbed.
      releaseFiles(true);
    }
    postDone([done = std::move(done), err] { done(err); });
  });
}

void StorageBackendVm::cleanUp() {
  if (fs_->exists(paths_.box)) {
    // A compaction that did not finish: the box file is still whole.
    if (fs_->exists(paths_.compaction)) fs_->remove(paths_.compaction);
    return;
  }
  // The box file's name is new in the folder below, and a name is on the
  // disk only once the folder is synced: until then a power cut could lose
  // the file together with every write later flushed into it.
  if (fs_->exists(paths_.compaction)) {
    // The compaction finished writing but the box file was not yet replaced.
    consoleLine("Restoring compacted file.");
    fs_->rename(paths_.compaction, paths_.box);
    fs_->syncDirectory(paths_.directory);
    return;
  }
  fs_->openAppend(paths_.box)->close();
  try {
    fs_->syncDirectory(paths_.directory);
  } catch (...) {
    // The open fails. The new file goes again, so that the next open
    // creates it afresh and syncs the folder then.
    try {
      fs_->remove(paths_.box);
    } catch (...) {
    }
    throw;
  }
}

void StorageBackendVm::openHandles() {
  readRaf_ = fs_->openRead(paths_.box);
  writeRaf_ = fs_->openAppend(paths_.box);
}

void StorageBackendVm::doInitialize(Keystore& keystore) {
  fs_->createDirectories(paths_.directory);
  // The lock comes first: the clean-up below must never touch the files of a
  // box that another process has open (it could be in the middle of a
  // compaction).
  lockRaf_ = fs_->lockExclusive(paths_.lock);
  cleanUp();
  openHandles();
  // The file is read whole, once; the keystore keeps these bytes and its
  // records point into them.
  std::size_t size = 0;
  RawBytes image = fs_->readAllRaw(paths_.box, size);
  const std::uint8_t* data = image.get();
  keystore_ = &keystore;
  imageHoldsBox_ = mappingPinsFile_ && image.get_deleter().mappedLength > 0;
  checkpointedLength_ = trustedLength(data, size);
  std::vector<Keystore::IndexEntry> saved;
  FrameHelper::SavedIndex index;
  if (checkpointedLength_ > 0) {
    index.length = static_cast<std::size_t>(readIndex(data, size, checkpointedLength_, saved, index.deletedEntries));
    index.entries = &saved;
  }
  const std::int64_t end =
      FrameHelper::replayImage(std::move(image), size, keystore, adapters_, FrameHelper::kParallelCheckBytes,
                               static_cast<std::size_t>(checkpointedLength_), &index);
  if (index.used) indexedLength_ = index.length;
  saved = {};
  writeOffset_ = size;
  if (end >= 0) {
    // Everything from the first invalid frame on is discarded. Those bytes
    // are copied beside the box first: a flipped bit early in a long file
    // must not silently destroy the frames that follow it.
    recoveredSideFile_ = saveDamagedTail(data, size, static_cast<std::size_t>(end));
    consoleLine("Recovering corrupted box.");
    truncateBox(static_cast<std::uint64_t>(end), true);
    writeOffset_ = static_cast<std::uint64_t>(end);
    data = keystore.imageData();  // the records may lie in a new view now
  }
  openedLength_ = writeOffset_;
  syncedOffset_ = checkpointCovers_ = checkpointedLength_;
  // An index is saved again once the frames it leaves to be replayed take
  // a sizeable part of the file; until then the next opens replay them.
  constexpr std::uint64_t kMinIndexGain = std::uint64_t{64} << 10;
  const bool saveIndex = writeOffset_ >= indexedLength_ + std::max(kMinIndexGain, writeOffset_ / 64);
  // What was checked now may still be on its way to the disk from an
  // earlier run that ended without a sync; once synced, a checkpoint can
  // vouch for it, so that the next open need not check it again.
  if (writeOffset_ >= syncedOffset_ + (std::uint64_t{64} << 10) || (saveIndex && writeOffset_ > syncedOffset_)) {
    try {
      writeRaf_->sync();
      syncedOffset_ = writeOffset_;
    } catch (...) {
      // The checkpoint covers less; the box opens all the same.
    }
  }
  opened_ = true;
  if (saveIndex && syncedOffset_ == writeOffset_) {
    writeCheckpoint(true);
    if (checkpointCovers_ == writeOffset_) writeIndex(keystore, data, writeOffset_);
  }
}

namespace {

constexpr std::uint8_t kCheckpointMagic[8] = {'N', 'O', 'R', 'V', 'C', 'K', 'P', '1'};
constexpr std::size_t kCheckpointBytes = 24;  // magic, length, content CRC, own CRC
constexpr std::size_t kSampleBlocks = 64;
constexpr std::size_t kSampleBytes = 4096;
constexpr std::size_t kTailBytes = std::size_t{64} << 10;
constexpr std::uint8_t kIndexMagic[8] = {'N', 'O', 'R', 'V', 'I', 'D', 'X', '1'};
// magic, length, content CRC, record count, dead frames; then per record its
// offset (8 bytes) and key hash (4); then the CRC of all before.
constexpr std::size_t kIndexHeaderBytes = 36;
constexpr std::size_t kIndexEntryBytes = 12;

void putLe(std::uint8_t* at, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t getLe(const std::uint8_t* at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return v;
}

// The checksum of the first `length` bytes of a box file as a checkpoint
// keeps it: a CRC over the CRCs of the last 64 KiB and of 64 blocks of
// 4 KiB spread evenly from the start. read(offset, buffer, n) gives n bytes
// or fewer at the end of the file.
// With withAdler, each block adds its Adler-32 too: a block's CRC alone does
// not change when a frame inside it is rewritten together with the frame's
// own CRC (a message followed by its CRC always leaves the same remainder).
template <class Read>
std::uint32_t contentCrc(std::uint64_t length, Read&& read, bool withAdler = false) {
  std::vector<std::uint8_t> crcs;
  Bytes buffer;
  auto add = [&](std::uint64_t offset, std::size_t n) {
    buffer.resize(n);
    const std::size_t got = read(offset, buffer.data(), n);
    std::uint8_t c[4];
    putLe(c, Crc32::compute(buffer.data(), 0, got) ^ static_cast<std::uint32_t>(got), 4);
    crcs.insert(crcs.end(), c, c + 4);
    if (withAdler) {
      putLe(c, Adler32::update(1, buffer.data(), got), 4);
      crcs.insert(crcs.end(), c, c + 4);
    }
  };
  for (std::size_t k = 0; k < kSampleBlocks; ++k) {
    const std::uint64_t offset = length / kSampleBlocks * k;
    add(offset, static_cast<std::size_t>(std::min<std::uint64_t>(kSampleBytes, length - offset)));
  }
  const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(kTailBytes, length));
  add(length - tail, tail);
  return Crc32::compute(crcs.data(), 0, crcs.size());
}

// Writes a checkpoint or index beside the box file in one go, not synced:
// such a file is only a shortcut, checked at the next open. The file is
// closed on a failed write too, so the failure is what is thrown.
void writeSideFile(FileSystem& fs, const std::string& path, const std::uint8_t* data, std::size_t size) {
  auto out = fs.openTruncate(path);
  try {
    out->append(data, size);
  } catch (...) {
    try {
      out->close();
    } catch (...) {
    }
    throw;
  }
  out->close();
}

}  // namespace

std::uint64_t StorageBackendVm::trustedLength(const std::uint8_t* data, std::size_t size) {
  // Anything that does not match in every respect counts as no checkpoint:
  // the whole file is checked then, as it always was.
  try {
    if (!fs_->exists(paths_.checkpoint)) return 0;
    const Bytes c = fs_->readAll(paths_.checkpoint);
    if (c.size() != kCheckpointBytes || std::memcmp(c.data(), kCheckpointMagic, 8) != 0) return 0;
    if (Crc32::compute(c.data(), 0, 20) != getLe(c.data() + 20, 4)) return 0;
    const std::uint64_t length = getLe(c.data() + 8, 8);
    if (length == 0 || length > size) return 0;
    return contentCrcOf(data, length) == getLe(c.data() + 16, 4) ? length : 0;
  } catch (...) {
    return 0;
  }
}

std::uint32_t StorageBackendVm::contentCrcOf(const std::uint8_t* data, std::uint64_t length, bool withAdler) {
  return contentCrc(
      length,
      [&](std::uint64_t offset, std::uint8_t* buf, std::size_t n) {
        std::memcpy(buf, data + offset, n);
        return n;
      },
      withAdler);
}

std::uint32_t StorageBackendVm::fileContentCrc(std::uint64_t length, bool withAdler) {
  return contentCrc(
      length,
      [&](std::uint64_t offset, std::uint8_t* buf, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
          const std::size_t r = readRaf_->readAt(offset + got, buf + got, n - got);
          if (r == 0) break;
          got += r;
        }
        return got;
      },
      withAdler);
}

void StorageBackendVm::writeCheckpoint(bool evenForLittleGain) {
  constexpr std::uint64_t kMinGain = std::uint64_t{64} << 10;
  if (!opened_ || tailDirty_ || !readRaf_) return;
  if (syncedOffset_ <= checkpointCovers_ || (!evenForLittleGain && syncedOffset_ < checkpointCovers_ + kMinGain)) {
    return;
  }
  const std::uint64_t length = syncedOffset_;
  try {
    std::uint8_t c[kCheckpointBytes];
    std::memcpy(c, kCheckpointMagic, 8);
    putLe(c + 8, length, 8);
    putLe(c + 16, fileContentCrc(length), 4);
    putLe(c + 20, Crc32::compute(c, 0, 20), 4);
    writeSideFile(*fs_, paths_.checkpoint, c, sizeof c);
    checkpointCovers_ = length;
  } catch (...) {
    // Only a shortcut is lost: the next open checks the whole file.
    try {
      fs_->remove(paths_.checkpoint);
    } catch (...) {
    }
  }
}

std::uint64_t StorageBackendVm::readIndex(const std::uint8_t* data, std::size_t size, std::uint64_t trusted,
                                          std::vector<Keystore::IndexEntry>& entries, std::size_t& deletedEntries) {
  entries.clear();
  try {
    if (!fs_->exists(paths_.index)) return 0;
    const Bytes b = fs_->readAll(paths_.index);
    if (b.size() < kIndexHeaderBytes + 4 || std::memcmp(b.data(), kIndexMagic, 8) != 0) return 0;
    if (Crc32::compute(b.data(), 0, b.size() - 4) != getLe(b.data() + b.size() - 4, 4)) return 0;
    const std::uint64_t length = getLe(b.data() + 8, 8);
    const std::uint64_t count = getLe(b.data() + 20, 8);
    const std::uint64_t deleted = getLe(b.data() + 28, 8);
    if (length < kMinFrameLength || length > trusted || length > size) return 0;
    if (count != (b.size() - kIndexHeaderBytes - 4) / kIndexEntryBytes ||
        (b.size() - kIndexHeaderBytes - 4) % kIndexEntryBytes != 0 || count >= 0xFFFFFFFFu) {
      return 0;
    }
    if (contentCrcOf(data, length) != getLe(b.data() + 16, 4)) return 0;
    entries.resize(static_cast<std::size_t>(count));
    const std::uint8_t* at = b.data() + kIndexHeaderBytes;
    for (auto& e : entries) {
      e.offset = getLe(at, 8);
      e.hash = static_cast<std::uint32_t>(getLe(at + 8, 4));
      at += kIndexEntryBytes;
      if (e.offset > length - kMinFrameLength) {
        entries.clear();
        return 0;
      }
    }
    // A sample of the records: each is a whole record inside the indexed
    // part, its key hashes as saved, and it comes before the next entry in
    // key order. This also turns away an index whose hashes were made some
    // other way.
    auto keyAt = [&](std::size_t i, KeyView& key) {
      const std::uint8_t* f = data + entries[i].offset;
      const std::uint32_t frameLength = le32(f);
      if (frameLength < kMinFrameLength || frameLength > length - entries[i].offset) return false;
      if (f[4] != kKeyTypeInt && f[4] != kKeyTypeString) return false;
      const std::size_t keyEnd = f[4] == kKeyTypeInt ? 9 : 6 + std::size_t{f[5]};
      // A live record has a value after its key.
      if (keyEnd + kFrameCrcBytes >= frameLength) return false;
      key = KeyView::of(f);
      return key.hash() == entries[i].hash;
    };
    const std::size_t n = entries.size();
    for (std::size_t k = 0; k <= kSampleBlocks && n > 0; ++k) {
      const std::size_t i = std::min(n - 1, n * k / kSampleBlocks);
      KeyView key, next;
      if (!keyAt(i, key) || (i + 1 < n && (!keyAt(i + 1, next) || compareKeys(key, next) >= 0))) {
        entries.clear();
        return 0;
      }
    }
    deletedEntries = static_cast<std::size_t>(deleted);
    return length;
  } catch (...) {
    entries.clear();
    return 0;
  }
}

void StorageBackendVm::writeIndex(const Keystore& keystore, const std::uint8_t* image, std::uint64_t length) {
  try {
    const std::vector<Keystore::IndexEntry> entries = keystore.indexEntries(image);
    Bytes b(kIndexHeaderBytes + entries.size() * kIndexEntryBytes + 4);
    std::memcpy(b.data(), kIndexMagic, 8);
    putLe(b.data() + 8, length, 8);
    putLe(b.data() + 16, fileContentCrc(length), 4);
    putLe(b.data() + 20, entries.size(), 8);
    putLe(b.data() + 28, keystore.deletedEntries(), 8);
    std::uint8_t* at = b.data() + kIndexHeaderBytes;
    for (const auto& e : entries) {
      putLe(at, e.offset, 8);
      putLe(at + 8, e.hash, 4);
      at += kIndexEntryBytes;
    }
    putLe(at, Crc32::compute(b.data(), 0, b.size() - 4), 4);
    writeSideFile(*fs_, paths_.index, b.data(), b.size());
  } catch (...) {
    // The next open replays the frames instead.
    try {
      fs_->remove(paths_.index);
    } catch (...) {
    }
  }
}

std::string StorageBackendVm::saveDamagedTail(const std::uint8_t* bytes, std::size_t size, std::size_t from) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &now);
#else
  gmtime_r(&now, &tm);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  const std::string base = paths_.box + ".damaged-" + stamp;
  std::unique_ptr<WritableFile> out;
  std::string path = base;
  for (int n = 2;; ++n) {
    try {
      out = fs_->createNew(path);
      break;
    } catch (const std::system_error& e) {
      if (e.code() != std::errc::file_exists || n > 1000) throw;
      path = base + "-" + std::to_string(n);
    }
  }
  out->append(bytes + from, size - from);
  out->sync();
  out->close();
  fs_->syncDirectory(paths_.directory);
  return path;
}

void StorageBackendVm::writeFrames(const std::uint8_t* bytes, std::size_t n) { sync_.syncWriteBytes(bytes, n); }

void StorageBackendVm::writeQueued(const std::uint8_t* bytes, std::size_t n) {
  std::exception_ptr err;
  try {
    doWrite(bytes, n);
  } catch (...) {
    err = std::current_exception();
  }
  if (post_) doneBatch_.push_back(Done{nullptr, err});
}

void StorageBackendVm::flush(std::function<void(std::exception_ptr)> done) {
  sync_.syncWrite([this, done = std::move(done)]() mutable {
    std::exception_ptr err;
    try {
      if (!writeRaf_) openHandles();
      const std::uint64_t written = writeOffset_;
      const bool whole = !tailDirty_;
      writeRaf_->sync();
      if (whole) syncedOffset_ = written;
    } catch (...) {
      err = std::current_exception();
    }
    postDone([done = std::move(done), err] { done(err); });
  });
}

void StorageBackendVm::snapshot(
    std::function<void(std::exception_ptr, std::shared_ptr<ReadableFile>, std::uint64_t)> done) {
  ++snapshots_;
  sync_.syncWrite([this, done = std::move(done)]() mutable {
    std::exception_ptr err;
    std::shared_ptr<ReadableFile> reader;
    const std::uint64_t end = writeOffset_;
    try {
      reader = fs_->openRead(paths_.box);
    } catch (...) {
      err = std::current_exception();
    }
    postDone([done = std::move(done), err, reader, end] { done(err, reader, end); });
  });
}

void StorageBackendVm::mark(std::function<void(std::exception_ptr, std::optional<FileMark>)> done) {
  sync_.syncWrite([this, done = std::move(done)]() mutable {
    std::exception_ptr err;
    std::optional<FileMark> mark;
    // A file whose end is in doubt (a failed write not yet cut off, or cut
    // short by another program) has no mark; nor has an empty one, which
    // every file begins with.
    if (readRaf_ && !tailDirty_ && !shrunk_ && writeOffset_ > 0) {
      try {
        mark = FileMark{writeOffset_, fileContentCrc(writeOffset_, true)};
      } catch (...) {
        err = std::current_exception();
      }
    }
    postDone([done = std::move(done), err, mark] { done(err, mark); });
  });
}

void StorageBackendVm::doWrite(const std::uint8_t* bytes, std::size_t n) {
  // Another program may cut the file short while the box is open. Appending
  // then would put records where the next open takes them for a damaged
  // tail, after whatever the cut left half: the box stops writing instead.
  // Looked at once per batch of writes.
  if (!shrunk_ && !sizeChecked_) {
    sizeChecked_ = true;
    std::uint64_t onDisk = writeOffset_;
    try {
      onDisk = fs_->size(paths_.box);
    } catch (...) {
      // The append below reports what is wrong with the file.
    }
    if (onDisk < writeOffset_) shrunk_ = true;
  }
  if (shrunk_) {
    throw NorvError("The box file " + paths_.box +
                    " was made shorter by another program while the box was open; nothing more is written to it.");
  }
  if (!writeRaf_) openHandles();  // after a failed reopen at the end of a compaction
  if (tailDirty_) {
    truncateBox(writeOffset_, false);
    tailDirty_ = false;
  }
  try {
    writeRaf_->append(bytes, n);
  } catch (...) {
    // Part of the bytes may have reached the file. Cut them off so that the
    // next write starts at the old end; if that fails too, the next write
    // tries again before appending.
    tailDirty_ = true;
    try {
      truncateBox(writeOffset_, false);
      tailDirty_ = false;
    } catch (...) {
    }
    throw;
  }
  writeOffset_ += n;
}

void StorageBackendVm::compact(std::function<void(std::exception_ptr, bool)> done) {
  // While a snapshot's reader is out, the file must keep its bytes: the
  // compaction waits for a later write to ask again.
  if (compacting_ || snapshots_ > 0) {
    postDone([done = std::move(done)] { done(nullptr, false); });
    return;
  }
  compacting_ = true;
  sync_.syncExclusive([this, done = std::move(done)]() mutable {
    std::exception_ptr err;
    try {
      doCompact();
    } catch (...) {
      err = std::current_exception();
    }
    postDone([done = std::move(done), err] { done(err, true); });
  });
}

namespace {

// Reads a file front to back through a window of at least kBufferSize bytes.
class WindowReader {
 public:
  static constexpr std::size_t kBufferSize = 64000;
  explicit WindowReader(ReadableFile& file) : file_(file) {}
  // The n bytes at offset, or nullptr when the file ends first.
  const std::uint8_t* at(std::uint64_t offset, std::size_t n) {
    if (offset < start_ || offset + n > start_ + window_.size()) {
      window_.resize(std::max(kBufferSize, n));
      window_.resize(file_.readAt(offset, window_.data(), window_.size()));
      start_ = offset;
      if (window_.size() < n) return nullptr;
    }
    return window_.data() + (offset - start_);
  }

 private:
  ReadableFile& file_;
  Bytes window_;
  std::uint64_t start_ = 0;
};

}  // namespace

void StorageBackendVm::doCompact() {
  // The live frames are found by walking the file itself: it already holds
  // every write queued before this task and nothing queued after it, so the
  // copy holds exactly the file's live frames, in their file order. Only
  // the frame lengths and keys are read; nothing is decoded.
  if (!readRaf_) openHandles();
  constexpr std::size_t kBufferSize = WindowReader::kBufferSize;
  auto out = fs_->openTruncate(paths_.compaction);
  std::uint64_t total = 0;
  std::vector<FrameSpan> live;
  try {
    {
      struct KeyBytesHash {
        std::size_t operator()(const std::string& s) const { return std::hash<std::string>{}(s); }
      };
      std::unordered_map<std::string, std::size_t, KeyBytesHash> slotOf;  // key bytes -> live index
      WindowReader reader(*readRaf_);
      std::uint64_t pos = 0;
      std::string key;
      while (pos < writeOffset_) {
        const std::uint8_t* head = reader.at(pos, kFrameLengthBytes + 6);
        std::uint32_t length = 0;
        if (head) {
          length = static_cast<std::uint32_t>(head[0]) | (static_cast<std::uint32_t>(head[1]) << 8) |
                   (static_cast<std::uint32_t>(head[2]) << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
        }
        if (!head || length < kMinFrameLength || pos + length > writeOffset_) {
          throw NorvError("Could not compact box: Unexpected EOF.");
        }
        const std::uint8_t* f = reader.at(pos, length);
        if (!f) throw NorvError("Could not compact box: Unexpected EOF.");
        const std::size_t keyEnd = f[4] == kKeyTypeInt ? 9 : 6 + std::size_t{f[5]};
        key.assign(reinterpret_cast<const char*>(f + 4), keyEnd - 4);
        const bool deletion = keyEnd + kFrameCrcBytes == length;
        auto it = slotOf.find(key);
        if (it != slotOf.end()) live[it->second].length = 0;  // superseded
        if (deletion) {
          if (it != slotOf.end()) slotOf.erase(it);
        } else {
          if (it != slotOf.end()) {
            it->second = live.size();
          } else {
            slotOf.emplace(key, live.size());
          }
          live.push_back(FrameSpan{pos, length});
        }
        pos += length;
      }
    }
    live.erase(std::remove_if(live.begin(), live.end(), [](const FrameSpan& s) { return s.length == 0; }), live.end());

    WindowReader reader(*readRaf_);
    Bytes pending;
    pending.reserve(kBufferSize * 2);
    for (const auto& s : live) {
      const std::uint8_t* p = reader.at(s.offset, s.length);
      if (!p) throw NorvError("Could not compact box: Unexpected EOF.");
      pending.insert(pending.end(), p, p + s.length);
      total += s.length;
      if (pending.size() >= kBufferSize) {
        out->append(pending.data(), pending.size());
        pending.clear();
      }
    }
    if (!pending.empty()) out->append(pending.data(), pending.size());
    // The compacted file replaces the box file by a rename; it must be on
    // the disk before that, or a power cut could leave an empty box.
    out->sync();
    out->close();
  } catch (...) {
    try {
      out->close();
    } catch (...) {
    }
    throw;
  }
  // The saved index describes the old file. Should it outlive the rename,
  // its checksums no longer match, and it is ignored.
  try {
    if (fs_->exists(paths_.index)) fs_->remove(paths_.index);
  } catch (...) {
  }
  bool viewOfCompaction = false;
  if (imageHoldsBox_) {
    viewOfCompaction = moveImageToCompaction(live, total);
    // The records lie in a view of the compacted file now, which pins that
    // file and not the box file (after a failed rename too).
    imageHoldsBox_ = false;
  }
  moveCompactionOntoBox();
  imageHoldsBox_ = viewOfCompaction;  // the compacted file is the box file now
  // The old handles refer to the replaced file; open the new one.
  readRaf_.reset();
  writeRaf_.reset();
  writeOffset_ = total;
  tailDirty_ = false;
  openHandles();
  // The rename itself is on the disk only once the directory is synced.
  fs_->syncDirectory(paths_.directory);
  // The old checkpoint describes the old file.
  syncedOffset_ = total;
  checkpointCovers_ = 0;
  writeCheckpoint();
}

bool StorageBackendVm::moveImageToCompaction(const std::vector<FrameSpan>& live, std::uint64_t total) {
  // The compacted file holds the live frames in their old order, one after
  // another: a live frame's new offset is the sum of the lengths of the
  // live frames before it. Every record of the keystore's image is live in
  // the file (the owner has settled the writes before this task before it
  // waits; a frame a later write replaced was live when this task ran), so
  // each finds its place by its old offset.
  std::vector<std::uint64_t> newOffset(live.size());
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < live.size(); ++i) {
    newOffset[i] = at;
    at += live[i].length;
  }
  std::size_t size = 0;
  RawBytes view = fs_->readAllRaw(paths_.compaction, size);
  const bool mapped = view.get_deleter().mappedLength > 0;
  if (size != total || (!mapped && total > 0)) {
    // Holding the compacted file in memory instead would cost as much as
    // the file: the box stays as it is.
    throw NorvError("Could not compact box: the compacted file could not be mapped.");
  }
  auto place = [&](std::uint64_t offset, std::uint64_t& to) {
    auto it = std::lower_bound(live.begin(), live.end(), offset,
                               [](const FrameSpan& s, std::uint64_t o) { return s.offset < o; });
    if (it == live.end() || it->offset != offset) return false;
    to = newOffset[static_cast<std::size_t>(it - live.begin())];
    return true;
  };
  const bool moved = whileOwnerWaits([&] {
    keystore_->moveImage(
        place,
        [&](std::size_t& n) {
          n = size;
          return std::move(view);
        },
        false);
  });
  if (!moved) throw NorvError("Could not compact box: the box is closing.");
  return mapped;
}

void StorageBackendVm::moveCompactionOntoBox() {
#ifdef _WIN32
  // Windows refuses to replace a file that is open or mapped, the box's own
  // handles included, so they are closed first (the keystore's view of it
  // went in moveImageToCompaction). Should the rename fail, the box goes
  // on with its old file, opened again.
  releaseBoxHandles();
  try {
    fs_->rename(paths_.compaction, paths_.box);
  } catch (...) {
    try {
      openHandles();
    } catch (...) {
      // The next write or compaction opens them again.
    }
    throw;
  }
#else
  fs_->rename(paths_.compaction, paths_.box);
#endif
}

void StorageBackendVm::close(std::function<void()> done) {
  sync_.syncExclusive([this, done = std::move(done)]() mutable {
    writeCheckpoint();
    releaseFiles(true);
    postDone(std::move(done));
  });
}

void StorageBackendVm::releaseFiles(bool removeLockFile) {
  releaseBoxHandles();
  if (lockRaf_) {
    lockRaf_->release(removeLockFile);
    lockRaf_.reset();
  }
}

void StorageBackendVm::releaseBoxHandles() {
  if (readRaf_) {
    try {
      readRaf_->close();
    } catch (...) {
    }
    readRaf_.reset();
  }
  if (writeRaf_) {
    try {
      writeRaf_->close();
    } catch (...) {
    }
    writeRaf_.reset();
  }
}

// ---- BackendManager ----

BackendManager::BackendManager(std::shared_ptr<FileSystem> fs, std::string directory)
    : fs_(std::move(fs)), directory_(std::move(directory)) {
  // One trailing separator is dropped before the names are built.
  const char sep = FileSystem::separator();
  if (directory_.size() > 1 && (directory_.back() == sep || directory_.back() == '/')) {
    directory_.pop_back();
  }
}

BoxPaths BackendManager::pathsFor(const std::string& lowerName) const {
  const std::string base = directory_ + FileSystem::separator() + lowerName;
  return BoxPaths{directory_, base + ".norv", base + ".lock", base + ".norvc", base + ".norvk", base + ".norvi"};
}

std::unique_ptr<StorageBackendVm> BackendManager::open(const std::string& lowerName, AdapterTable adapters,
                                                       PostFn post) const {
  return std::make_unique<StorageBackendVm>(fs_, pathsFor(lowerName), std::move(adapters), std::move(post));
}

}  // namespace norv
