#include "store/keystore.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "store/binary_reader.h"
#include "store/binary_writer.h"

namespace norv {

namespace {

// A key's place in the key order, held in the entry itself so that sorting
// many keys does not chase every key into its frame. Integer keys come first;
// a string key carries its first 16 bytes (big-endian, zero-padded). UTF-8
// byte order is code point order, which is UTF-16 order except between
// characters from U+E000 up; a prefix without such a character (no byte from
// 0xEE up) decides the order on its own wherever two prefixes differ.
struct OrderEntry {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  std::uint32_t node = 0;
  bool isString = false;
  bool exact = true;
};

std::uint64_t bigEndian64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

OrderEntry orderEntry(const std::uint8_t* frame, std::uint32_t node) {
  OrderEntry e;
  e.node = node;
  const KeyView k = KeyView::of(frame);
  if (k.isInt) {
    e.lo = k.intKey;
    return e;
  }
  e.isString = true;
  unsigned char head[16] = {};
  const std::size_t n = std::min<std::size_t>(16, k.text.size());
  std::memcpy(head, k.text.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    if (head[i] >= 0xEE) e.exact = false;
  }
  e.hi = bigEndian64(head);
  e.lo = bigEndian64(head + 8);
  return e;
}

const AdapterTable& defaultAdapters() {
  static const AdapterTable t = AdapterTable::withDefaults();
  return t;
}

}  // namespace

// ---- ChangeNotifier ----

void ChangeNotifier::send(BoxEvent event) {
  if (closed_ || subscribers_.empty() || !post_) return;
  post_([subs = subscribers_, ev = std::move(event)] {
    for (const auto& s : subs) {
      if (s->active && s->onEvent) s->onEvent(ev);
    }
  });
}

Subscription ChangeNotifier::subscribe(std::function<void(const BoxEvent&)> onEvent, std::function<void()> onClose) {
  auto sub = std::make_shared<Subscriber>();
  sub->onEvent = std::move(onEvent);
  sub->onClose = std::move(onClose);
  if (closed_) {
    // Subscribing to an ended stream only learns that it ended.
    sub->active = true;
    if (post_) {
      post_([sub] {
        if (sub->active) {
          sub->active = false;
          if (sub->onClose) sub->onClose();
        }
      });
    }
    return Subscription([sub] { sub->active = false; });
  }
  subscribers_.push_back(sub);
  std::weak_ptr<ChangeNotifier> weak = shared_from_this();
  return Subscription([weak, sub] {
    sub->active = false;
    if (auto self = weak.lock()) {
      auto& v = self->subscribers_;
      v.erase(std::remove(v.begin(), v.end(), sub), v.end());
    }
  });
}

void ChangeNotifier::close() {
  if (closed_) return;
  closed_ = true;
  auto subs = std::move(subscribers_);
  subscribers_.clear();
  if (!post_) return;
  for (auto& s : subs) {
    post_([s] {
      if (s->active) {
        s->active = false;
        if (s->onClose) s->onClose();
      }
    });
  }
}

// ---- KeyView ----

KeyView KeyView::ofKeyBytes(const std::uint8_t* key) {
  KeyView k;
  if (key[0] == kKeyTypeInt) {
    k.isInt = true;
    k.intKey = le32(key + 1);
  } else {
    k.text = std::string_view(reinterpret_cast<const char*>(key + 2), key[1]);
  }
  return k;
}

KeyView KeyView::of(const Key& key) {
  KeyView k;
  if (key.isInt()) {
    k.isInt = true;
    k.intKey = static_cast<std::uint32_t>(key.asInt());
  } else {
    k.text = key.asString();
  }
  return k;
}

std::uint32_t KeyView::hash() const {
  std::uint64_t h;
  if (isInt) {
    h = intKey * 0x9e3779b97f4a7c15ULL;
    h ^= h >> 29;
  } else {
    // FNV-1a, eight bytes at a step where it can.
    h = 0xcbf29ce484222325ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      h = (h ^ w) * 0x100000001b3ULL;
      h ^= h >> 32;
    }
    for (; i < text.size(); ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001b3ULL;
    h ^= h >> 31;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::strong_ordering compareKeys(const KeyView& a, const KeyView& b) {
  if (a.isInt != b.isInt) return a.isInt ? std::strong_ordering::less : std::strong_ordering::greater;
  if (a.isInt) return a.intKey <=> b.intKey;
  return compareUtf16(a.text, b.text);
}

// ---- KeyTransaction ----

bool KeyTransaction::hasAdded(const KeyView& k) const {
  bool found = false;
  forEachAdded([&](const KeyView& a) { found = found || a == k; });
  return found;
}

void KeyTransaction::addKey(const KeyView& k) {
  if (k.isInt) {
    const std::uint8_t bytes[5] = {kKeyTypeInt, static_cast<std::uint8_t>(k.intKey),
                                   static_cast<std::uint8_t>(k.intKey >> 8), static_cast<std::uint8_t>(k.intKey >> 16),
                                   static_cast<std::uint8_t>(k.intKey >> 24)};
    addedKeys.append(bytes, 5);
  } else {
    const std::uint8_t head[2] = {kKeyTypeString, static_cast<std::uint8_t>(k.text.size())};
    addedKeys.append(head, 2);
    addedKeys.append(reinterpret_cast<const std::uint8_t*>(k.text.data()), k.text.size());
  }
}

const std::uint8_t** KeyTransaction::findDeleted(const KeyView& k) {
  for (auto& frame : deleted) {
    if (KeyView::of(frame) == k) return &frame;
  }
  return nullptr;
}

const std::uint8_t* const* KeyTransaction::findDeleted(const KeyView& k) const {
  for (const auto& frame : deleted) {
    if (KeyView::of(frame) == k) return &frame;
  }
  return nullptr;
}

void KeyTransaction::eraseDeleted(const KeyView& k) {
  for (std::size_t i = 0; i < deleted.size(); ++i) {
    if (KeyView::of(deleted[i]) == k) {
      deleted.erase(i);
      return;
    }
  }
}

// ---- Keystore ----

Keystore::Keystore(PostFn post, const AdapterTable* adapters)
    : adapters_(adapters ? adapters : &defaultAdapters()),
      notifier_(std::make_shared<ChangeNotifier>(std::move(post))) {
  slots_.assign(16, Slot{0, kNone, nullptr});
}

Keystore::~Keystore() {
  for (const std::uint8_t* f : nodes_) {
    if (f) release(f);
  }
  for (std::size_t i = 0; i < transactions_.size(); ++i) {
    for (const std::uint8_t* f : transactions_[i].deleted) release(f);
  }
}

bool Keystore::isDeletion(const std::uint8_t* frame) {
  return kFrameLengthBytes + KeyView::of(frame).encodedSize() + kFrameCrcBytes == le32(frame);
}

bool Keystore::owned(const std::uint8_t* frame) const {
  for (const auto& img : images_) {
    if (frame >= img.begin && frame < img.begin + img.size) return false;
  }
  return true;
}

void Keystore::release(const std::uint8_t* frame) {
  if (frame == nullptr || !owned(frame)) return;
  ownedBytes_ -= le32(frame);
  delete[] frame;
}

const std::uint8_t* Keystore::copyFrame(const std::uint8_t* bytes) {
  const std::uint32_t n = le32(bytes);
  auto* out = new std::uint8_t[n];
  std::memcpy(out, bytes, n);
  ownedBytes_ += n;
  return out;
}

const std::uint8_t* Keystore::encodeFrame(Frame& frame) {
  if (frame.encoded) return copyFrame(frame.encoded);
  BinaryWriterImpl w(*adapters_);
  w.writeFrame(frame);
  return copyFrame(w.data());
}

Value Keystore::decode(const std::uint8_t* frame) const { return BinaryReaderImpl::valueOfFrame(frame, *adapters_); }

void Keystore::adoptImage(RawBytes image, std::size_t size) {
  imageBytes_ += size;
  const std::uint8_t* begin = image.get();
  images_.push_back(Image{std::move(image), size, begin});
}

void Keystore::moveImage(const ImagePlace& place, const std::function<RawBytes(std::size_t&)>& open,
                         bool releaseFirst) {
  if (images_.size() != 1 || imageLost_) throw std::logic_error("moveImage needs the one image of an open box");
  const std::uint8_t* const base = images_.front().begin;
  const std::size_t oldSize = images_.front().size;
  // Every place that refers to a frame of the old image, with the frame's
  // new offset (none: it is copied).
  struct Ref {
    const std::uint8_t** at;
    std::uint64_t offset;
    bool placed;
  };
  std::vector<Ref> refs;
  auto collect = [&](const std::uint8_t*& frame) {
    if (frame == nullptr || frame < base || frame >= base + oldSize) return;
    std::uint64_t to = 0;
    const bool placed = place(static_cast<std::uint64_t>(frame - base), to);
    if (!placed && releaseFirst) throw NorvError("A record of the box has no place in its file.");
    refs.push_back(Ref{&frame, to, placed});
  };
  for (const std::uint8_t*& frame : nodes_) collect(frame);
  for (std::size_t i = 0; i < transactions_.size(); ++i) {
    for (const std::uint8_t*& frame : transactions_[i].deleted) collect(frame);
  }

  if (releaseFirst) {
    // From here on the records point at nothing until they are moved.
    imageLost_ = true;
    images_.front().bytes.reset();
  }
  std::size_t newSize = 0;
  RawBytes fresh = open(newSize);
  for (const Ref& r : refs) {
    if (r.placed && r.offset >= newSize) throw NorvError("A record of the box lies past the end of its file.");
  }
  const std::uint8_t* const newBase = fresh.get();
  for (const Ref& r : refs) *r.at = r.placed ? newBase + r.offset : copyFrame(*r.at);
  for (Slot& s : slots_) {
    if (s.node != kNone) s.frame = nodes_[s.node];
  }
  imageBytes_ = imageBytes_ - oldSize + newSize;
  images_.front() = Image{std::move(fresh), newSize, newBase};
  imageLost_ = false;
}

void Keystore::releaseImageOfClosedBox() {
  if (!transactions_.empty()) return;
  for (Image& image : images_) image.bytes.reset();  // begin stays: see owned()
  imageLost_ = !images_.empty();
}

void Keystore::adoptIndex(const std::uint8_t* image, const std::vector<IndexEntry>& entries, std::size_t deletedEntries,
                          std::size_t more) {
  const std::size_t n = entries.size();
  reserve(n + more);
  nodes_.resize(n);
  order_.resize(n);
  // The entries come in key order, so node i is the i-th key; the hash
  // table is filled from the saved hashes without reading a record.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* frame = image + entries[i].offset;
    const auto node = static_cast<std::uint32_t>(i);
    nodes_[i] = frame;
    order_[i] = node;
    place(Slot{entries[i].hash, node, frame});
  }
  live_ = n;
  deletedEntries_ = deletedEntries;
}

std::vector<Keystore::IndexEntry> Keystore::indexEntries(const std::uint8_t* image) const {
  ensureOrdered();
  std::vector<std::uint32_t> hashOf(nodes_.size());
  for (const Slot& s : slots_) {
    if (s.node != kNone) hashOf[s.node] = s.hash;
  }
  std::vector<IndexEntry> out;
  out.reserve(order_.size());
  for (std::uint32_t n : order_) {
    out.push_back(IndexEntry{static_cast<std::uint64_t>(nodes_[n] - image), hashOf[n]});
  }
  return out;
}

void Keystore::releaseImagePages() const {
  for (const Image& image : images_) releaseMappedPages(image.bytes);
  walkedSinceRelease_ = 0;
}

void Keystore::walked(const std::uint8_t* frame) const {
  // Counted across walks: a build that reads a box a slice at a time touches
  // as many pages in all as one long walk does.
  walkedSinceRelease_ += le32(frame);
  if (walkedSinceRelease_ >= kReleaseAfterBytes) releaseImagePages();
}

void Keystore::reserve(std::size_t n) {
  nodes_.reserve(n);
  std::size_t want = 16;
  while (want * 4 < n * 5) want *= 2;
  if (want > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(want, Slot{0, kNone, nullptr});
    for (const Slot& s : old) {
      if (s.node != kNone) place(s);
    }
  }
}

std::size_t Keystore::probe(const KeyView& key, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.node == kNone || (s.hash == hash && KeyView::of(s.frame) == key)) return i;
  }
}

void Keystore::place(const Slot& slot) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = slot.hash & mask;
  while (slots_[i].node != kNone) i = (i + 1) & mask;
  slots_[i] = slot;
}

void Keystore::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{0, kNone, nullptr});
  for (const Slot& s : old) {
    if (s.node != kNone) place(s);
  }
}

void Keystore::eraseSlot(std::size_t i) {
  const std::size_t mask = slots_.size() - 1;
  // Backward shift: later entries of the probe run move up into the hole.
  for (std::size_t j = (i + 1) & mask;; j = (j + 1) & mask) {
    if (slots_[j].node == kNone) break;
    const std::size_t home = slots_[j].hash & mask;
    // Entry j may fill hole i when its home is not in (i, j] cyclically.
    const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (!between) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = Slot{0, kNone, nullptr};
}

std::uint32_t Keystore::newNode(const std::uint8_t* frame) {
  std::uint32_t n;
  if (!free_.empty()) {
    n = free_.back();
    free_.pop_back();
    nodes_[n] = frame;
  } else {
    n = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(frame);
  }
  added_.push_back(n);
  return n;
}

void Keystore::freeNode(std::uint32_t node) {
  nodes_[node] = nullptr;
  retired_.push_back(node);
}

void Keystore::ensureOrdered() const {
  if (added_.empty() && retired_.empty()) return;
  auto less = [this](std::uint32_t a, std::uint32_t b) {
    return compareKeys(KeyView::of(nodes_[a]), KeyView::of(nodes_[b])) < 0;
  };
  auto gone = [this](std::uint32_t n) { return nodes_[n] == nullptr; };
  if (!retired_.empty()) {
    order_.erase(std::remove_if(order_.begin(), order_.end(), gone), order_.end());
    added_.erase(std::remove_if(added_.begin(), added_.end(), gone), added_.end());
  }
  if (!added_.empty()) {
    // Records arrive mostly in key order (time-ordered identifiers), so the
    // sort usually has little to do and the merge only appends.
    if (added_.size() < 64) {
      if (!std::is_sorted(added_.begin(), added_.end(), less)) std::sort(added_.begin(), added_.end(), less);
    } else {
      std::vector<OrderEntry> entries;
      entries.reserve(added_.size());
      for (std::uint32_t n : added_) entries.push_back(orderEntry(nodes_[n], n));
      auto before = [this](const OrderEntry& a, const OrderEntry& b) {
        if (a.isString != b.isString) return b.isString;
        if (!a.isString) return a.lo < b.lo;
        if (a.exact && b.exact && (a.hi != b.hi || a.lo != b.lo)) {
          return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
        }
        return compareKeys(KeyView::of(nodes_[a.node]), KeyView::of(nodes_[b.node])) < 0;
      };
      if (!std::is_sorted(entries.begin(), entries.end(), before)) {
        std::sort(entries.begin(), entries.end(), before);
        for (std::size_t i = 0; i < entries.size(); ++i) added_[i] = entries[i].node;
      }
    }
    if (order_.empty() || less(order_.back(), added_.front())) {
      order_.insert(order_.end(), added_.begin(), added_.end());
    } else {
      const std::size_t mid = order_.size();
      order_.insert(order_.end(), added_.begin(), added_.end());
      std::inplace_merge(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(mid), order_.end(), less);
    }
    added_.clear();
  }
  // Node numbers that have left the order may be used again.
  free_.insert(free_.end(), retired_.begin(), retired_.end());
  retired_.clear();
}

const std::uint8_t* Keystore::findFrame(const Key& key) const {
  if (key.isInt() && (key.asInt() < 0 || key.asInt() > kMaxIntKey)) return nullptr;
  const KeyView k = KeyView::of(key);
  return slots_[probe(k, k.hash())].frame;
}

std::optional<Value> Keystore::get(const Key& key) const {
  const std::uint8_t* f = findFrame(key);
  if (!f) return std::nullopt;
  return decode(f);
}

const std::uint8_t* Keystore::apply(const std::uint8_t* frame, bool deleted, const KeyView& k) {
  const std::uint32_t hash = k.hash();
  const std::size_t slot = probe(k, hash);
  const std::uint32_t n = slots_[slot].node;
  if (deleted) {
    if (n == kNone) return nullptr;
    const std::uint8_t* old = nodes_[n];
    eraseSlot(slot);
    freeNode(n);
    --live_;
    ++deletedEntries_;
    return old;
  }
  if (n != kNone) {
    const std::uint8_t* old = nodes_[n];
    nodes_[n] = frame;
    slots_[slot].frame = frame;
    ++deletedEntries_;
    return old;
  }
  const std::uint32_t node = newNode(frame);
  if ((live_ + 1) * 5 > slots_.size() * 4) {
    grow();
    place(Slot{hash, node, frame});
  } else {
    // The probe ended at the empty slot where the key belongs.
    slots_[slot] = Slot{hash, node, frame};
  }
  ++live_;
  return nullptr;
}

void Keystore::replay(const std::uint8_t* frame) {
  const std::uint32_t length = le32(frame);
  // A deletion frame ends right after its key.
  const std::size_t keyEnd = frame[4] == kKeyTypeInt ? 9 : 6 + std::size_t{frame[5]};
  const bool deleted = keyEnd + kFrameCrcBytes == length;
  release(apply(deleted ? nullptr : frame, deleted, KeyView::of(frame)));
}

std::optional<Frame> Keystore::insert(Frame frame, bool notify) {
  std::optional<Frame> result;
  if (frame.deleted) {
    const std::uint8_t* old = apply(nullptr, true, KeyView::of(frame.key));
    if (!old) return std::nullopt;
    result = Frame::put(frame.key, decode(old));
    release(old);
    if (notify) this->notify(frame.key, Value());
    return result;
  }
  const std::uint8_t* bytes = encodeFrame(frame);
  const std::uint8_t* old = apply(bytes, false, KeyView::of(frame.key));
  if (old) {
    result = Frame::put(frame.key, decode(old));
    release(old);
  }
  if (notify) this->notify(frame.key, frame.value);
  return result;
}

void Keystore::notify(const Key& key, const Value& value) {
  if (notifier_->hasSubscribers()) notifier_->send(BoxEvent{key, value});
}

bool Keystore::beginTransaction(std::vector<Frame> frames) {
  // Encode every frame before anything changes, so that a refused value
  // leaves memory as it was.
  std::vector<const std::uint8_t*> bytes;
  bytes.reserve(frames.size());
  try {
    for (auto& f : frames) bytes.push_back(f.deleted ? nullptr : encodeFrame(f));
  } catch (...) {
    for (auto* b : bytes) release(b);
    throw;
  }
  KeyTransaction* slot = nullptr;
  try {
    slot = &transactions_.prepareBack();
    slot->clear();
    slot->deleted.reserve(frames.size());
  } catch (...) {
    for (auto* b : bytes) release(b);
    throw;
  }
  KeyTransaction& t = *slot;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Frame& f = frames[i];
    const KeyView k = f.deleted ? KeyView::of(f.key) : KeyView::of(bytes[i]);
    // Whether an earlier frame of this operation touched the key.
    bool touched = false;
    for (std::size_t j = 0; j < i && !touched; ++j) touched = frames[j].key == f.key;
    const std::uint8_t* old = apply(bytes[i], f.deleted, k);
    if (!f.deleted && !t.hasAdded(k)) t.addKey(k);
    if (old) {
      // Only the frame from before this operation is kept: a key that the
      // same operation writes twice must come back to that value, not to
      // the operation's own first frame.
      if (touched) {
        release(old);
      } else {
        t.deleted.push_back(old);
      }
    }
    if (notifier_->hasSubscribers() && (!f.deleted || old)) {
      notifier_->send(BoxEvent{f.key, f.deleted ? Value() : std::move(f.value)});
    }
  }
  if (t.addedKeys.empty() && t.deleted.empty()) return false;
  transactions_.pushPrepared();
  return true;
}

bool Keystore::beginTransaction(const std::uint8_t* frame, Value* value) {
  const bool deleted = isDeletion(frame);
  const KeyView k = KeyView::of(frame);
  // Everything that may fail comes before the change.
  KeyTransaction& t = transactions_.prepareBack();
  t.clear();
  if (!deleted) t.addKey(k);
  const std::uint8_t* stored = deleted ? nullptr : copyFrame(frame);
  const std::uint8_t* old = apply(stored, deleted, k);
  if (old) t.deleted.push_back(old);
  if (notifier_->hasSubscribers() && (!deleted || old)) {
    notifier_->send(BoxEvent{k.toKey(), deleted || !value ? Value() : std::move(*value)});
  }
  if (deleted && !old) return false;
  transactions_.pushPrepared();
  return true;
}

void Keystore::commitTransaction() {
  if (transactions_.empty()) return;
  KeyTransaction& t = transactions_.front();
  for (const std::uint8_t* f : t.deleted) release(f);
  t.clear();
  transactions_.popFront();
}

void Keystore::restore(const std::uint8_t* frame) {
  const KeyView k = KeyView::of(frame);
  release(apply(frame, false, k));
  if (notifier_->hasSubscribers()) notifier_->send(BoxEvent{k.toKey(), decode(frame)});
}

void Keystore::removeForRollback(const KeyView& key) {
  const std::uint8_t* old = apply(nullptr, true, key);
  if (!old) return;
  // Undoing is no new dead frame in the file.
  --deletedEntries_;
  // The event needs the key after the frame that held it is gone.
  if (notifier_->hasSubscribers()) {
    Key k = key.toKey();
    release(old);
    notifier_->send(BoxEvent{std::move(k), Value()});
    return;
  }
  release(old);
}

void Keystore::cancelTransaction() {
  if (transactions_.empty()) return;
  // The failed operation leaves the queue first, so that the walks below
  // see only the operations after it.
  KeyTransaction t = std::move(transactions_.front());
  transactions_.front().clear();
  transactions_.popFront();

  // Frames the failed operation replaced or removed: hand each to the next
  // pending operation that touched the key (its own undo then brings it
  // back), or put it back now. Each frame holds its key, and stays alive
  // (stored, or owned by a later operation) until this call ends.
  for (const std::uint8_t* old : t.deleted) {
    const KeyView k = KeyView::of(old);
    bool handedOn = false;
    for (std::size_t i = 0; i < transactions_.size() && !handedOn; ++i) {
      KeyTransaction& later = transactions_[i];
      if (const std::uint8_t** slot = later.findDeleted(k)) {
        release(*slot);
        *slot = old;
        handedOn = true;
      } else if (later.hasAdded(k)) {
        later.deleted.push_back(old);
        handedOn = true;
      }
    }
    if (!handedOn) {
      // Restoring replaces the failed operation's frame: no new dead frame.
      const std::size_t before = deletedEntries_;
      restore(old);
      deletedEntries_ = before;
    }
  }

  // Keys the failed operation put: when the key did not exist before it,
  // it must not exist afterwards either, unless a later operation put it.
  // (A key it replaced was dealt with above.)
  t.forEachAdded([&](const KeyView& k) {
    if (t.hasDeleted(k)) return;
    for (std::size_t i = 0; i < transactions_.size(); ++i) {
      KeyTransaction& later = transactions_[i];
      if (const std::uint8_t** slot = later.findDeleted(k)) {
        // Taken out of the list before it is freed: the list finds
        // frames by the key they hold.
        const std::uint8_t* replaced = *slot;
        later.eraseDeleted(k);
        release(replaced);
        return;
      }
      if (later.hasAdded(k)) return;
    }
    removeForRollback(k);
  });
}

std::vector<Key> Keystore::getKeys() const {
  ensureOrdered();
  std::vector<Key> out;
  out.reserve(order_.size());
  for (std::uint32_t n : order_) out.push_back(KeyView::of(nodes_[n]).toKey());
  return out;
}

std::vector<Value> Keystore::getValues() const {
  ensureOrdered();
  std::vector<Value> out;
  out.reserve(order_.size());
  for (std::uint32_t n : order_) {
    out.push_back(decode(nodes_[n]));
    walked(nodes_[n]);
  }
  return out;
}

void Keystore::forEach(const std::function<void(const Key&, const Value&)>& fn) const {
  ensureOrdered();
  for (std::uint32_t n : order_) {
    fn(KeyView::of(nodes_[n]).toKey(), decode(nodes_[n]));
    walked(nodes_[n]);
  }
}

std::size_t Keystore::firstAfter(const Key* after) const {
  if (!after) return 0;
  const KeyView a = KeyView::of(*after);
  const bool outOfRange = after->isInt() && (after->asInt() < 0 || after->asInt() > kMaxIntKey);
  if (outOfRange) {
    // Below every key, or above every integer key.
    if (after->asInt() < 0) return 0;
    return static_cast<std::size_t>(
        std::partition_point(order_.begin(), order_.end(),
                             [this](std::uint32_t n) { return KeyView::of(nodes_[n]).isInt; }) -
        order_.begin());
  }
  return static_cast<std::size_t>(
      std::partition_point(order_.begin(), order_.end(),
                           [&](std::uint32_t n) { return compareKeys(KeyView::of(nodes_[n]), a) <= 0; }) -
      order_.begin());
}

void Keystore::forEachAfter(const Key* after, const std::function<bool(const Key&, const Value&)>& fn) const {
  forEachStoredAfter(after, [&](const Key& key, const StoredValue& stored) { return fn(key, stored.decode()); });
}

void Keystore::forEachStoredAfter(const Key* after,
                                  const std::function<bool(const Key&, const StoredValue&)>& fn) const {
  ensureOrdered();
  Key key;
  for (std::size_t i = firstAfter(after); i < order_.size(); ++i) {
    const std::uint8_t* f = nodes_[order_[i]];
    const KeyView k = KeyView::of(f);
    // One key object for the walk: a string key reuses its room.
    if (k.isInt) {
      key = Key(static_cast<std::int64_t>(k.intKey));
    } else {
      key.assignString(k.text);
    }
    const bool more = fn(key, StoredValue(f, *adapters_));
    walked(f);
    if (!more) break;
  }
}

std::vector<Frame> Keystore::frames() const {
  ensureOrdered();
  std::vector<Frame> out;
  out.reserve(order_.size());
  for (std::uint32_t n : order_) {
    out.push_back(Frame::put(KeyView::of(nodes_[n]).toKey(), decode(nodes_[n])));
    walked(nodes_[n]);
  }
  return out;
}

Subscription Keystore::watch(std::function<void(const BoxEvent&)> onEvent, std::function<void()> onClose) {
  return notifier_->subscribe(std::move(onEvent), std::move(onClose));
}

}  // namespace norv
