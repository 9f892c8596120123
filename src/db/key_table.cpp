#include "db/key_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

KeyTable::KeyView KeyTable::KeyView::of(const norv::Key& key) {
  KeyView v;
  v.isInt = key.isInt();
  if (v.isInt) {
    v.integer = key.asInt();
  } else {
    v.text = key.asString();
  }
  return v;
}

norv::Key KeyTable::KeyView::toKey() const {
  if (isInt) return norv::Key(integer);
  return norv::Key(text);
}

std::uint64_t KeyTable::defaultHash(const KeyView& key) {
  const std::uint64_t h =
      key.isInt ? static_cast<std::uint64_t>(key.integer) : std::uint64_t{std::hash<std::string_view>{}(key.text)};
  // The slot is taken from the top bits: the multiplication carries every
  // bit of h up there (integer keys are their own std::hash).
  return h * 0x9E3779B97F4A7C15ULL;
}

std::size_t KeyTable::bytes() const {
  return arena_.chunks.size() * kChunkBytes + arena_.chunks.capacity() * sizeof(arena_.chunks[0]) +
         (offsets_.capacity() + freeIds_.capacity() + slots_.capacity()) * sizeof(std::uint32_t) + tags_.capacity();
}

void KeyTable::reserve(std::size_t keys) {
  offsets_.reserve(keys);
  // At most three quarters full.
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, keys + keys / 3 + 1));
  if (slots > slots_.size()) rehash(slots);
}

std::size_t KeyTable::slotOf(const KeyView& key, std::uint64_t h) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint8_t t = tag(h);
  for (std::size_t s = home(h);; s = (s + 1) & mask) {
    const std::uint32_t id = slots_[s];
    if (id == kNone) return s;
    if (tags_[s] != t) continue;
    const KeyView held = view(id);
    if (held.isInt == key.isInt && (key.isInt ? held.integer == key.integer : held.text == key.text)) return s;
  }
}

std::uint32_t KeyTable::find(const norv::Key& key) const {
  if (size_ == 0) return kNone;
  const KeyView v = KeyView::of(key);
  return slots_[slotOf(v, hash_(v))];
}

std::pair<std::uint32_t, bool> KeyTable::add(const norv::Key& key) {
  if ((size_ + 1) * 4 > slots_.size() * 3) rehash(std::max<std::size_t>(16, slots_.size() * 2));
  const KeyView v = KeyView::of(key);
  const std::uint64_t h = hash_(v);
  const std::size_t s = slotOf(v, h);
  if (slots_[s] != kNone) return {slots_[s], false};
  const std::uint32_t offset = arena_.append(v);
  liveBytes_ += entryBytes(v);
  std::uint32_t id;
  if (freeIds_.empty()) {
    id = static_cast<std::uint32_t>(offsets_.size());
    offsets_.push_back(offset);
  } else {
    id = freeIds_.back();
    freeIds_.pop_back();
    offsets_[id] = offset;
  }
  slots_[s] = id;
  tags_[s] = tag(h);
  ++size_;
  return {id, true};
}

void KeyTable::erase(std::uint32_t id) {
  const KeyView v = view(id);
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = slotOf(v, hash_(v));
  // Linear probing without markers of erased slots: each later key of the
  // run that could sit in the hole moves into it, leaving a hole further on,
  // until the run ends.
  for (std::size_t s = (hole + 1) & mask; slots_[s] != kNone; s = (s + 1) & mask) {
    const std::size_t want = home(hash_(view(slots_[s])));
    // Whether `want` lies cyclically in (hole, s]: then the key stays.
    const bool stays = hole < s ? (want > hole && want <= s) : (want > hole || want <= s);
    if (stays) continue;
    slots_[hole] = slots_[s];
    tags_[hole] = tags_[s];
    hole = s;
  }
  slots_[hole] = kNone;

  const std::size_t bytes = entryBytes(v);
  liveBytes_ -= bytes;
  erasedBytes_ += bytes;
  offsets_[id] = kNone;
  freeIds_.push_back(id);
  --size_;
  if (erasedBytes_ > liveBytes_) compact();
}

std::strong_ordering KeyTable::compare(std::uint32_t a, std::uint32_t b) const {
  const KeyView va = view(a);
  const KeyView vb = view(b);
  if (va.isInt != vb.isInt) return va.isInt ? std::strong_ordering::less : std::strong_ordering::greater;
  if (va.isInt) return va.integer <=> vb.integer;
  return norv::compareUtf16(va.text, vb.text);
}

void KeyTable::rehash(std::size_t slots) {
  slots_.assign(slots, kNone);
  tags_.assign(slots, 0);
  shift_ = 64 - std::countr_zero(slots);
  const std::size_t mask = slots - 1;
  for (std::uint32_t id = 0; id < offsets_.size(); ++id) {
    if (offsets_[id] == kNone) continue;
    const std::uint64_t h = hash_(view(id));
    std::size_t s = home(h);
    while (slots_[s] != kNone) s = (s + 1) & mask;
    slots_[s] = id;
    tags_[s] = tag(h);
  }
}

std::uint32_t KeyTable::Arena::append(const KeyView& key) {
  if (!key.isInt && key.text.size() > 255) throw std::length_error("A key of more than 255 bytes");
  const std::size_t bytes = entryBytes(key);
  // A key never straddles two chunks: one that does not fit in what is left
  // of the last chunk starts a new one.
  if ((end >> kChunkBits) >= chunks.size() || (end & (kChunkBytes - 1)) + bytes > kChunkBytes) {
    end = std::uint64_t{chunks.size()} << kChunkBits;
    if (end + kChunkBytes > kNone) throw std::length_error("Too many keys for one index");
    chunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes));
  }
  const auto offset = static_cast<std::uint32_t>(end);
  std::uint8_t* e = chunks.back().get() + (end & (kChunkBytes - 1));
  if (key.isInt) {
    e[0] = kIntKey;
    std::memcpy(e + 1, &key.integer, sizeof key.integer);
  } else {
    e[0] = kStringKey;
    e[1] = static_cast<std::uint8_t>(key.text.size());
    std::memcpy(e + 2, key.text.data(), key.text.size());
  }
  end += bytes;
  return offset;
}

void KeyTable::compact() {
  Arena fresh;
  // The old chunks stay until every key is copied.
  for (std::uint32_t& offset : offsets_) {
    if (offset != kNone) offset = fresh.append(decode(arena_.at(offset)));
  }
  arena_ = std::move(fresh);
  erasedBytes_ = 0;
}
