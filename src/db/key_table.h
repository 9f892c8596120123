// A compact set of box keys for an index of many records: each key held is
// given a small number, its id, which stays the same while the key is held,
// so that the index can keep 4-byte ids where it would keep keys.
//
// About 39 bytes a key of 26 characters, all included: the key's text once
// in an arena of 64 KiB chunks (after a byte of its kind and one of its
// length), the arena offset of each id (4), and an open-addressing hash
// table of ids, linear probing, at most three quarters full (at least 4 + 1
// bytes a key: beside each id a byte of its key's hash, so that a search
// passes over most slots without reading their keys). Ids of erased keys are
// given out again; the arena space of erased keys is won back by copying the
// live keys into a fresh arena once the erased ones take more room than the
// live ones.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "store/value.h"

class KeyTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // A key as the table holds it, without a copy of its text.
  struct KeyView {
    bool isInt = false;
    std::int64_t integer = 0;
    std::string_view text;

    static KeyView of(const norv::Key& key);
    norv::Key toKey() const;
  };
  // Spreads keys over the hash table: the top bits of the hash choose the
  // slot where the search for a key starts. A poor hash makes the table
  // slow, never wrong (the tests give it ones that make keys collide).
  using Hash = std::uint64_t (*)(const KeyView& key);
  static std::uint64_t defaultHash(const KeyView& key);

  explicit KeyTable(Hash hash = &defaultHash) : hash_(hash) {}

  // Makes room for `keys` keys in the hash table and the ids.
  void reserve(std::size_t keys);

  // The id of key, or kNone.
  std::uint32_t find(const norv::Key& key) const;
  // The id of key, and whether it was added now (else it was held already).
  std::pair<std::uint32_t, bool> add(const norv::Key& key);
  // Forgets the key of id; the id may be given to another key later.
  void erase(std::uint32_t id);

  KeyView view(std::uint32_t id) const { return decode(arena_.at(offsets_[id])); }
  norv::Key key(std::uint32_t id) const { return view(id).toKey(); }
  // The keys of two ids in the box's key order (norv::Key's <=>).
  std::strong_ordering compare(std::uint32_t a, std::uint32_t b) const;

  std::size_t size() const { return size_; }
  // The memory the table holds, in bytes.
  std::size_t bytes() const;

 private:
  static constexpr std::size_t kChunkBits = 16;
  static constexpr std::size_t kChunkBytes = std::size_t{1} << kChunkBits;
  static constexpr std::uint8_t kIntKey = 0;
  static constexpr std::uint8_t kStringKey = 1;

  // The slot of the hash table where the search for a key of hash h starts,
  // and the byte of h kept beside the key's id.
  std::size_t home(std::uint64_t h) const { return h >> shift_; }
  static std::uint8_t tag(std::uint64_t h) { return static_cast<std::uint8_t>(h); }
  // The slot holding key (of hash h), or the empty slot where it would go.
  std::size_t slotOf(const KeyView& key, std::uint64_t h) const;
  void rehash(std::size_t slots);
  // Copies the live keys into a fresh arena, leaving out the erased ones.
  void compact();

  // The keys' texts, each after a byte of its kind (and for a string a byte
  // of its length), in chunks that stay where they are.
  struct Arena {
    std::vector<std::unique_ptr<std::uint8_t[]>> chunks;
    std::uint64_t end = 0;  // where the next key is written

    // Writes key; its offset.
    std::uint32_t append(const KeyView& key);
    const std::uint8_t* at(std::uint32_t offset) const {
      return chunks[offset >> kChunkBits].get() + (offset & (kChunkBytes - 1));
    }
  };
  static KeyView decode(const std::uint8_t* entry) {
    KeyView v;
    if (entry[0] == kIntKey) {
      v.isInt = true;
      std::memcpy(&v.integer, entry + 1, sizeof v.integer);
    } else {
      v.text = std::string_view(reinterpret_cast<const char*>(entry + 2), entry[1]);
    }
    return v;
  }
  static std::size_t entryBytes(const KeyView& key) { return key.isInt ? 1 + 8 : 2 + key.text.size(); }

  Hash hash_;
  Arena arena_;
  std::uint64_t liveBytes_ = 0;         // arena bytes of the keys held
  std::uint64_t erasedBytes_ = 0;       // and of keys erased since the arena was made
  std::vector<std::uint32_t> offsets_;  // by id: the key's place in the arena, kNone when the id is free
  std::vector<std::uint32_t> freeIds_;
  std::vector<std::uint32_t> slots_;  // ids, kNone for an empty slot; a power of two of them
  std::vector<std::uint8_t> tags_;    // by slot: tag() of the hash of its key
  int shift_ = 64;                    // 64 - log2(slots_.size())
  std::size_t size_ = 0;
};
