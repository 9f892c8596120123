// The file side of an open box: its files, its lock, and the serial worker
// that does all of the box's file work off the owner thread.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/adapters.h"
#include "store/file_system.h"
#include "store/keystore.h"

namespace norv {

// Serialises the file work of one box on its own thread. A write task runs
// after every earlier write and exclusive task; an exclusive task after every
// earlier task of any kind. One FIFO queue gives both orders. A failing task
// does not stop the queue.
//
// The worker takes every task queued at the moment it wakes up in one go and
// runs them in order; afterBatch (if any) runs on the worker after each such
// batch, which lets results of the batch go back to the owner together.
//
// The writes of records are queued as bytes rather than as tasks: their
// bytes are copied into chunks of memory that the worker hands back for
// reuse once it has written them, and writeBytes runs on the worker for each
// write, with that write's bytes. Once a few chunks exist, queueing a write
// allocates nothing and touches no fresh memory.
class ReadWriteSync {
 public:
  explicit ReadWriteSync(std::function<void(const std::uint8_t*, std::size_t)> writeBytes = {},
                         std::function<void()> afterBatch = {});
  ~ReadWriteSync();  // runs what is queued, then stops
  ReadWriteSync(const ReadWriteSync&) = delete;
  ReadWriteSync& operator=(const ReadWriteSync&) = delete;

  void syncRead(std::function<void()> task) { push(std::move(task)); }
  void syncWrite(std::function<void()> task) { push(std::move(task)); }
  void syncExclusive(std::function<void()> task) { push(std::move(task)); }
  // A write task for writeBytes, with a copy of these n bytes.
  void syncWriteBytes(const std::uint8_t* data, std::size_t n);
  // Runs every queued task, then joins the thread. Idempotent.
  void stop();
  // Whether the caller is this queue's worker thread.
  bool onWorker() const { return std::this_thread::get_id() == workerId_; }

 private:
  // A task, or (without fn) a write of `size` bytes at `data`.
  struct Task {
    std::function<void()> fn;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
  };
  // Room for the bytes of queued writes; chunks never move, so the bytes
  // stay where the tasks point.
  struct Chunk {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };
  static constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
  // Spare chunks kept while writes keep coming, and once the queue runs dry.
  static constexpr std::size_t kSpareChunks = 64;
  static constexpr std::size_t kIdleSpareChunks = 2;

  void push(std::function<void()> task);
  void wake(bool wasIdle);
  void run();

  std::function<void(const std::uint8_t*, std::size_t)> writeBytes_;
  std::function<void()> afterBatch_;
  std::thread::id workerId_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Task> tasks_;
  std::vector<Chunk> chunks_;  // holding the bytes of the writes in tasks_
  std::vector<Chunk> spare_;
  bool waiting_ = false;  // the worker sleeps on cv_
  bool stopping_ = false;
  std::thread thread_;
};

struct BoxPaths {
  std::string directory;
  std::string box;         // <dir>/<name>.norv
  std::string lock;        // <dir>/<name>.lock
  std::string compaction;  // <dir>/<name>.norvc
  std::string checkpoint;  // <dir>/<name>.norvk: how far the box file is known to be whole
  std::string index;       // <dir>/<name>.norvi: the records of a checked part of the box file
};

// Prints one diagnostic line to the console (see setConsoleSink in norv.h).
void consoleLine(const std::string& line);

// Told the outcome of every write of a box, on the owner thread, in the order
// of the writes (no error for a write that reached the file).
class WriteListener {
 public:
  virtual ~WriteListener() = default;
  virtual void writeDone(std::exception_ptr err) = 0;
};

class StorageBackendVm {
 public:
  // post hands results to the owner thread.
  StorageBackendVm(std::shared_ptr<FileSystem> fs, BoxPaths paths, AdapterTable adapters, PostFn post);
  // Runs the queued file work, then releases the files and the lock (the
  // lock file stays, as after a crash).
  ~StorageBackendVm();

  const BoxPaths& paths() const { return paths_; }
  const AdapterTable& adapters() const { return adapters_; }

  // Owner thread; each `done` is posted back to the owner thread.
  //
  // Takes the lock, cleans up leftovers of an interrupted compaction, opens
  // the box file, replays it into keystore and cuts off a damaged tail (after
  // saving it beside the box). The keystore must not be touched until done.
  void initialize(Keystore& keystore, std::function<void(std::exception_ptr)> done);
  // Where the result of every writeFrames goes. Set once, before the first
  // write.
  void setWriteListener(std::shared_ptr<WriteListener> listener) { writeListener_ = std::move(listener); }
  // Appends the encoded frames of one operation (copied from bytes) with
  // one write.
  void writeFrames(const std::uint8_t* bytes, std::size_t n);
  // After every write queued before it, syncs the box file's data to the
  // disk.
  void flush(std::function<void(std::exception_ptr)> done);
  // After every write queued before it, opens a reader of its own on the
  // box file and hands it to done with the end of the last whole write. The
  // bytes before that end stay as they are while the reader is held: writes
  // only append, and no compaction starts until endSnapshot (owner thread).
  // A backup copies the box from there without holding up the box's writes.
  void snapshot(std::function<void(std::exception_ptr, std::shared_ptr<ReadableFile>, std::uint64_t end)> done);
  void endSnapshot() { --snapshots_; }
  // After every write queued before it, the box file's mark (nothing for an
  // empty file, or one whose end is in doubt after a failed write).
  void mark(std::function<void(std::exception_ptr, std::optional<FileMark>)> done);
  // The file that holds the damaged tail cut off at open, if any. Owner
  // thread, once the open has finished.
  const std::optional<std::string>& recoveredSideFile() const { return recoveredSideFile_; }
  // How many bytes at the start of the box file the open took as checked
  // from the checkpoint (0: it checked every frame). Owner thread, once the
  // open has finished.
  std::uint64_t checkpointedLength() const { return checkpointedLength_; }
  // How many bytes at the start of the box file the open took the records
  // of from the saved index instead of from their frames (0: none). Owner
  // thread, once the open has finished.
  std::uint64_t indexedLength() const { return indexedLength_; }
  // How long the box file was once the open had checked it (and cut off a
  // damaged tail). Owner thread, once the open has finished.
  std::uint64_t openedLength() const { return openedLength_; }
  // The checksum a checkpoint keeps for the first `length` bytes of a box
  // file whose bytes are at data; withAdler, the stronger one of a FileMark.
  static std::uint32_t contentCrcOf(const std::uint8_t* data, std::uint64_t length, bool withAdler = false);
  // Rewrites the file with only its live frames. Finishes at once (done with
  // no error, ran=false) while a compaction is queued or running.
  void compact(std::function<void(std::exception_ptr, bool ran)> done);
  // Closes the files, releases the lock and deletes the lock file.
  void close(std::function<void()> done);
  // Stops the worker after the queued work; files are released.
  void shutdown();

  bool isCompacting() const { return compacting_; }
  // Owner thread, when a compaction's done has run. After a failed
  // compaction the flag stays set: this box is not compacted again until it
  // is reopened.
  void compactionFinished(bool ok) {
    if (ok) compacting_ = false;
  }

 private:
  // Worker thread only.
  void doInitialize(Keystore& keystore);
  void cleanUp();
  std::string saveDamagedTail(const std::uint8_t* bytes, std::size_t size, std::size_t from);
  void doWrite(const std::uint8_t* bytes, std::size_t n);
  void writeQueued(const std::uint8_t* bytes, std::size_t n);
  void doCompact();
  // The checkpoint: a small side file that records a length of the box file
  // known to be on the disk (synced by a flush or a compaction) with
  // checksums of its last 64 KiB and of 64 blocks spread over it, itself
  // checksummed. Written on close and after a compaction, when it would
  // cover at least 64 KiB more than the one there; never synced itself (the
  // bytes it vouches for are). An open whose file still matches replays
  // that part without checking each frame again; a checkpoint cut short by
  // a kill or a power cut fails its own checksum and is ignored, and an
  // older one still describes a prefix of the file, which only grows
  // between compactions.
  void writeCheckpoint(bool evenForLittleGain = false);
  std::uint64_t trustedLength(const std::uint8_t* data, std::size_t size);
  // The checksum a checkpoint keeps for the first `length` bytes of the box
  // file, read through readRaf_ (withAdler: a FileMark's).
  std::uint32_t fileContentCrc(std::uint64_t length, bool withAdler = false);
  // The saved index: the live records after replaying the first `length`
  // bytes of the box file, in key order (offset and key hash of each), with
  // the count of dead frames in that part and the same checksum of that part
  // as a checkpoint keeps, all under a CRC of its own. Written at an open
  // that had many frames to replay beyond the last index, once the file is
  // on the disk that far, together with a checkpoint that covers it; never
  // synced. Read at open only when a trusted checkpoint covers its part and
  // it matches the file in every respect that can be checked without reading
  // the records (size, checksums, offsets in range) and in a sample of
  // records (key hash and key order); anything else counts as no index.
  std::uint64_t readIndex(const std::uint8_t* data, std::size_t size, std::uint64_t trusted,
                          std::vector<Keystore::IndexEntry>& entries, std::size_t& deletedEntries);
  void writeIndex(const Keystore& keystore, const std::uint8_t* image, std::uint64_t length);
  void openHandles();
  // Cuts the box file to `length`. While the keystore holds a view of the
  // file that keeps it from being cut (mappingPinsFile), the view goes
  // first and a view of the shorter file takes its place, the keystore's
  // records moving with it: during the open directly (the keystore is the
  // worker's then), later while the owner thread waits (whileOwnerWaits).
  void truncateBox(std::uint64_t length, bool opening);
  // Runs fn on the worker while the owner thread waits in a task posted to
  // it, so that fn may change the keystore. False, with fn not run, when the
  // owner never takes the task (the registry went away or the box is being
  // shut down). fn must not wait for the owner.
  bool whileOwnerWaits(const std::function<void()>& fn);
  // Moves the keystore's records from their view of the box file to a view
  // of the compacted file (live: the live frames of the box file in file
  // order, which the compacted file holds one after another; total: its
  // length), so that the box file can be replaced. True when the new image
  // is a mapped view.
  struct FrameSpan {
    std::uint64_t offset;
    std::uint32_t length;
  };
  bool moveImageToCompaction(const std::vector<FrameSpan>& live, std::uint64_t total);
  void moveCompactionOntoBox();
  void releaseBoxHandles();  // readRaf_ and writeRaf_
  void releaseFiles(bool removeLockFile);

  // Hands fn to the owner thread. From the worker, results are collected
  // and go back in one post after the worker's current batch of tasks, in
  // the order they were made.
  void postDone(std::function<void()> fn);
  void flushDone();

  // A result for the owner thread: fn, or (without fn) the outcome of one
  // write, for writeDone_.
  struct Done {
    std::function<void()> fn;
    std::exception_ptr writeError;
  };
  static void runDoneBatch(const PostFn& post, const std::shared_ptr<WriteListener>& writes, std::vector<Done> batch,
                           std::size_t from);

  std::shared_ptr<FileSystem> fs_;
  BoxPaths paths_;
  AdapterTable adapters_;
  PostFn post_;
  std::shared_ptr<WriteListener> writeListener_;

  // Owner thread.
  bool compacting_ = false;
  int snapshots_ = 0;  // readers handed out by snapshot and not yet ended

  // Set when the open starts; owned by the owner thread after it.
  Keystore* keystore_ = nullptr;
  // The file system will not cut or replace a file while a mapped image of
  // it is held (fixed at construction).
  const bool mappingPinsFile_;
  // The owner thread's waits in whileOwnerWaits; ownerGone_ ends them.
  struct OwnerPause;
  std::mutex pauseMu_;
  bool ownerGone_ = false;
  std::shared_ptr<OwnerPause> pause_;

  // Worker thread.
  bool imageHoldsBox_ = false;  // the keystore's image is a view of the box file that pins it
  std::unique_ptr<ReadableFile> readRaf_;
  std::unique_ptr<WritableFile> writeRaf_;
  std::unique_ptr<FileLock> lockRaf_;
  std::uint64_t writeOffset_ = 0;
  bool tailDirty_ = false;                        // a failed write may have left bytes past writeOffset_
  bool sizeChecked_ = false;                      // the file's length was compared in this batch of tasks
  bool shrunk_ = false;                           // another program cut the file short: no more writes
  std::optional<std::string> recoveredSideFile_;  // set during the open
  std::uint64_t checkpointedLength_ = 0;          // set during the open
  std::uint64_t indexedLength_ = 0;               // set during the open
  std::uint64_t openedLength_ = 0;                // set during the open
  std::uint64_t syncedOffset_ = 0;                // the box file is on the disk up to here
  std::uint64_t checkpointCovers_ = 0;            // what the checkpoint file describes
  bool opened_ = false;                           // the open finished: the handles hold a checked file
  std::vector<Done> doneBatch_;

  ReadWriteSync sync_;  // last member: stopped first
};

// Builds the paths of a box in the store directory.
class BackendManager {
 public:
  BackendManager(std::shared_ptr<FileSystem> fs, std::string directory);
  const std::string& directory() const { return directory_; }
  BoxPaths pathsFor(const std::string& lowerName) const;
  std::unique_ptr<StorageBackendVm> open(const std::string& lowerName, AdapterTable adapters, PostFn post) const;

 private:
  std::shared_ptr<FileSystem> fs_;
  std::string directory_;
};

}  // namespace norv
