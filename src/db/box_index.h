// The skeleton of a repository's index: a few fields of every record of one
// box, kept in step with the box. The repository's own writes refresh a key
// before they return; other changes of the box are taken in when their
// change events arrive. Records that cannot be read are remembered with
// their reading error, so that reads which would have met them can fail as
// a walk over the box would.
//
// Built from the box at once, or a slice at a time (buildSome) so that the
// user-interface thread is never held long: each slice walks on in key order
// from the last key it read, so no slice copies more than it reads. A read
// that needs the index finishes the build first (ensureBuilt).
//
// An index can also be saved beside the box (save, at the end of a session)
// and the next build starts from that file instead of the walk: the box says
// which keys were written to its file since the file was saved (see
// Box::forEachKeyWrittenSince), and those are read again. A saved file that
// does not match the box, or is damaged, is passed over for the walk.
//
// BoxIndexBase does the walk, follows the events and remembers the
// unreadable records; where the kept fields live is its subclass's choice.
// BoxIndex keeps them in a hash map of nodes that stay where they are, so
// that further orders can point at them.
#pragma once

#include <chrono>
#include <cstring>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFile>
#include <QSaveFile>
#include <QString>

#include "store/crc32.h"
#include "store/frame.h"
#include "store/norv.h"

template <class Meta>
class BoxIndexBase {
 public:
  explicit BoxIndexBase(std::shared_ptr<norv::Box> box) : box_(std::move(box)) {}
  virtual ~BoxIndexBase() = default;
  BoxIndexBase(const BoxIndexBase&) = delete;
  BoxIndexBase& operator=(const BoxIndexBase&) = delete;

  bool built() const { return started_ && finished_; }

  // Reads up to `budget` of records, returning true once the whole box has
  // been read and the index has put what it read in order. Starts following
  // the box's changes on its first call.
  bool buildSome(std::chrono::microseconds budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    start();
    if (finished_) return true;
    if (loading_ && !loadSome(until)) return false;
    if (!walked_) {
      std::size_t n = 0;
      bool stopped = false;
      box_->forEachStoredAfter(cursor_ ? &*cursor_ : nullptr,
                               [&](const norv::Key& key, const norv::StoredValue& stored) {
                                 takeStored(key, stored);
                                 // Checking the clock costs about as much as reading one small record.
                                 if ((++n & 15) == 0 && std::chrono::steady_clock::now() >= until) {
                                   cursor_ = key;
                                   stopped = true;
                                   return false;
                                 }
                                 return true;
                               });
      if (stopped) return false;
      walked_ = true;
      cursor_.reset();
    }
    finished_ = finishSome(until);
    return finished_;
  }

  void ensureBuilt() {
    while (!buildSome(std::chrono::hours(1))) {
    }
  }

  // Takes in the box's current value of key (idempotent).
  void refresh(const norv::Key& key) {
    if (!started_) return;  // read when the build starts
    if (loading_) {
      since_.push_back(key);  // read once the saved index is in
      return;
    }
    take(key, nullptr);
  }

  // Saves what the index holds beside the box, for the next build to start
  // from, when the index is built, every record was readable and something
  // changed since the saved file it started from. `mark` is the box's mark
  // (Box::mark) taken after the last write before this call: the index holds
  // every change of the file up to there. False when nothing was saved
  // (nothing to save, or the write failed: the next build walks).
  bool save(const norv::FileMark& mark) {
    const std::string suffix = savedSuffix();
    if (suffix.empty() || !built() || !bad_.empty() || !changedSinceSaved_ || !box_->isOpen()) return false;
    std::string bytes(kSavedMagic, sizeof kSavedMagic);
    putLe(bytes, mark.length, 8);
    putLe(bytes, mark.crc, 4);
    writeSaved(bytes);
    putLe(bytes, norv::Crc32::compute(reinterpret_cast<const std::uint8_t*>(bytes.data()), 0, bytes.size()), 4);
    QSaveFile out(QString::fromStdString(box_->sideFilePath(suffix)));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !out.commit()) {
      return false;
    }
    changedSinceSaved_ = false;
    return true;
  }
  // Whether the build started from a saved index (and has taken it in).
  bool startedFromSaved() const { return fromSaved_; }

  // The reading error of the first unreadable record in key order, or null.
  const std::string* firstError() const { return bad_.empty() ? nullptr : &bad_.begin()->second; }
  // The first unreadable record's error when that record comes before key
  // in key order (any record when key is null).
  const std::string* firstErrorBefore(const norv::Key* key) const {
    if (bad_.empty()) return nullptr;
    auto it = bad_.begin();
    if (key != nullptr && !(it->first < *key)) return nullptr;
    return &it->second;
  }

  const norv::Box& box() const { return *box_; }

 protected:
  // The fields kept of one stored value; none to keep nothing (a null
  // record, say). Throws when the record cannot be read.
  virtual std::optional<Meta> read(const norv::Value& value) = 0;
  // The same read in place from the stored bytes, when the record is plainly
  // readable there: true with `meta` set (none to keep nothing), or false to
  // have the record decoded and given to read().
  virtual bool readInPlace(const norv::ValueView& value, std::optional<Meta>& meta) {
    (void)value;
    (void)meta;
    return false;
  }
  // Called once the walk over the box has read every record, until it
  // returns true: the index finishes what it deferred during the walk,
  // stopping at `until` when there is more to do.
  virtual bool finishSome(std::chrono::steady_clock::time_point until) {
    (void)until;
    return true;
  }

  // A saved index: the suffix of its file beside the box file (empty: the
  // index is never saved), what the index holds as bytes appended to out,
  // and the way back. readSaved takes whole entries from [at, end), moving
  // at past them, and leaves a part of an entry for the next call; false
  // when the bytes are not such entries. endSaved is told that no more bytes
  // come (false when the entries are incomplete); dropSaved forgets what was
  // taken from a file that proved bad, and the walk follows.
  virtual std::string savedSuffix() const { return {}; }
  virtual void writeSaved(std::string& out) const { (void)out; }
  virtual bool readSaved(const char*& at, const char* end) {
    (void)at;
    (void)end;
    return false;
  }
  virtual bool endSaved() { return false; }
  virtual void dropSaved() {}

  static void putLe(std::string& out, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  }
  static std::uint64_t getLe(const char* at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(at[i])} << (8 * i);
    return v;
  }

  // Where the index keeps what it holds of each key. The build starts with
  // `records` records in the box: room for them can be made once, rather than
  // grown in the middle of the build.
  virtual void reserve(std::size_t records) = 0;
  // Key now holds meta, in place of what it held.
  virtual void store(const norv::Key& key, Meta&& meta) = 0;
  // Key holds nothing (it may hold nothing already).
  virtual void drop(const norv::Key& key) = 0;

 private:
  static constexpr char kSavedMagic[8] = {'T', 'V', 'I', 'N', 'D', 'E', 'X', '1'};
  static constexpr std::size_t kSavedHeader = sizeof kSavedMagic + 12;  // and the mark
  // Read a chunk at a time: a chunk of entries is taken in within a few
  // milliseconds.
  static constexpr qint64 kSavedChunk = qint64{1} << 18;

  void start() {
    if (started_) return;
    started_ = true;
    reserve(box_->length());
    openSaved();
    // Changes of keys already walked past come in as events; keys ahead of
    // the walk are read (again) when it gets there. While a saved index is
    // taken in, the keys changed wait until it is in.
    sub_ = box_->watch([this](const norv::BoxEvent& e) {
      if (loading_) {
        since_.push_back(e.key);
      } else {
        take(e.key, nullptr);
      }
    });
  }

  // Opens the saved index when the box's file is the one it was saved from,
  // grown since; the keys written since are collected to be read again.
  void openSaved() {
    const std::string suffix = savedSuffix();
    if (suffix.empty()) return;
    auto file = std::make_unique<QFile>(QString::fromStdString(box_->sideFilePath(suffix)));
    if (!file->exists() || !file->open(QIODevice::ReadOnly)) return;
    const QByteArray head = file->read(kSavedHeader);
    if (head.size() != static_cast<qsizetype>(kSavedHeader) ||
        std::memcmp(head.constData(), kSavedMagic, sizeof kSavedMagic) != 0 ||
        file->size() < static_cast<qint64>(kSavedHeader) + 4) {
      return;
    }
    const norv::FileMark mark{getLe(head.constData() + 8, 8),
                              static_cast<std::uint32_t>(getLe(head.constData() + 16, 4))};
    std::vector<norv::Key> since;
    if (!box_->forEachKeyWrittenSince(mark, [&](const norv::Key& k) { since.push_back(k); })) return;
    since_ = std::move(since);
    savedCrc_ = norv::Crc32::compute(reinterpret_cast<const std::uint8_t*>(head.constData()), 0, head.size());
    savedLeft_ = file->size() - static_cast<qint64>(kSavedHeader) - 4;
    saved_ = std::move(file);
    loading_ = true;
  }

  // Takes in the saved index a chunk at a time, then reads the keys
  // changed since; true once done (or once the file proved bad, and the
  // walk is to follow).
  bool loadSome(std::chrono::steady_clock::time_point until) {
    auto timeUp = [&] { return std::chrono::steady_clock::now() >= until; };
    while (saved_) {
      if (savedLeft_ == 0) {
        char c[4];
        const bool whole = saved_->read(c, 4) == 4 && getLe(c, 4) == savedCrc_ && pending_.empty() && endSaved();
        saved_.reset();
        pending_ = {};
        if (!whole) return abandonSaved();
        fromSaved_ = true;
        walked_ = true;
        changedSinceSaved_ = false;
        break;
      }
      const QByteArray chunk = saved_->read(std::min(kSavedChunk, savedLeft_));
      if (chunk.isEmpty()) return abandonSaved();
      savedLeft_ -= chunk.size();
      savedCrc_ = norv::Crc32::update(savedCrc_, reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                                      static_cast<std::size_t>(chunk.size()));
      pending_.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
      const char* at = pending_.data();
      if (!readSaved(at, pending_.data() + pending_.size())) return abandonSaved();
      pending_.erase(0, static_cast<std::size_t>(at - pending_.data()));
      if (timeUp()) return false;
    }
    // The keys written since the file was saved, and changed while it was
    // taken in, hold what the box holds now.
    for (std::size_t n = 1; !since_.empty(); ++n) {
      const norv::Key key = std::move(since_.back());
      since_.pop_back();
      take(key, nullptr);
      changedSinceSaved_ = true;
      if ((n & 15) == 0 && timeUp()) return false;
    }
    since_ = {};
    loading_ = false;
    return true;
  }

  bool abandonSaved() {
    saved_.reset();
    pending_ = {};
    since_ = {};
    loading_ = false;
    dropSaved();
    return true;
  }

  // Takes in the record of key: `value` when the caller has it, else the
  // box's current value.
  void take(const norv::Key& key, const norv::Value* value) {
    std::optional<norv::Value> found;
    if (!value) {
      found = box_->find(key);
      if (!found) {
        erase(key);
        return;
      }
      value = &*found;
    }
    try {
      keep(key, read(*value));
    } catch (const std::exception& e) {
      erase(key);
      bad_.emplace(key, e.what());
    }
  }

  // Takes in a record met by the walk over the box.
  void takeStored(const norv::Key& key, const norv::StoredValue& stored) {
    std::optional<Meta> meta;
    if (readInPlace(stored.view(), meta)) {
      keep(key, std::move(meta));
      return;
    }
    const norv::Value value = stored.decode();
    take(key, &value);
  }

  // Keeps meta as what the index holds of key (none: nothing to keep).
  void keep(const norv::Key& key, std::optional<Meta> meta) {
    changedSinceSaved_ = true;
    if (!meta) {
      erase(key);
      return;
    }
    if (!bad_.empty()) bad_.erase(key);
    store(key, std::move(*meta));
  }

  void erase(const norv::Key& key) {
    changedSinceSaved_ = true;
    bad_.erase(key);
    drop(key);
  }

  std::shared_ptr<norv::Box> box_;
  bool started_ = false;
  bool walked_ = false;              // the walk over the box has ended
  bool finished_ = false;            // and the index has finished its build
  std::optional<norv::Key> cursor_;  // the last key the walk read
  std::map<norv::Key, std::string> bad_;
  norv::Subscription sub_;
  // The saved index while it is taken in: the file, the bytes not read yet
  // (without the CRC at the end), the CRC so far, the part of an entry read,
  // and the keys to read again once it is in.
  bool loading_ = false;
  bool fromSaved_ = false;
  bool changedSinceSaved_ = true;  // what is held differs from any saved file
  std::unique_ptr<QFile> saved_;
  qint64 savedLeft_ = 0;
  std::uint32_t savedCrc_ = 0;
  std::string pending_;
  std::vector<norv::Key> since_;
};

// A BoxIndex keeps each key's fields in a node of a hash map; nodes stay
// where they are until erased, so a subclass's further orders can point at
// them. The subclass is told of every node added or about to leave.
template <class Meta>
class BoxIndex : public BoxIndexBase<Meta> {
 public:
  using Node = std::pair<const norv::Key, Meta>;

  explicit BoxIndex(std::shared_ptr<norv::Box> box) : BoxIndexBase<Meta>(std::move(box)) {}

 protected:
  // A node was added to, or is about to leave, byKey_.
  virtual void added(const Node& node) = 0;
  virtual void removed(const Node& node) = 0;

  std::unordered_map<norv::Key, Meta, norv::KeyHash> byKey_;

 private:
  void reserve(std::size_t records) override { byKey_.reserve(records); }
  void store(const norv::Key& key, Meta&& meta) override {
    // One lookup: the walk mostly meets keys the index does not hold yet.
    auto [it, inserted] = byKey_.try_emplace(key, std::move(meta));
    if (!inserted) {
      removed(*it);
      it->second = std::move(meta);
    }
    added(*it);
  }
  void drop(const norv::Key& key) override {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return;
    removed(*it);
    byKey_.erase(it);
  }
};
