#include "store/value.h"

#include <functional>
#include <unordered_map>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace norv {

namespace {

// Decodes the code point whose lead byte is at s[i]. Malformed sequences give
// the lead byte itself, which keeps the order total and deterministic.
char32_t codePointAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return b0;
  }
  if (i + extra >= s.size()) return b0;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return b0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp;
}

// The index of the first byte where a and b differ, or n when their first n
// bytes are equal. Compares eight bytes at a time.
std::size_t firstDifference(const char* a, const char* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      const std::uint64_t d = x ^ y;
      if constexpr (std::endian::native == std::endian::little) {
        return i + static_cast<std::size_t>(std::countr_zero(d)) / 8;
      } else {
        return i + static_cast<std::size_t>(std::countl_zero(d)) / 8;
      }
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

bool isDecimalInteger(std::string_view s) {
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

std::string canonicalDecimal(std::string_view s) {
  if (!isDecimalInteger(s)) return std::string(s);
  const bool negative = s[0] == '-';
  std::size_t first = negative ? 1 : 0;
  while (first + 1 < s.size() && s[first] == '0') ++first;
  std::string out;
  out.reserve(s.size() - first + 1);
  if (negative && !(s.size() - first == 1 && s[first] == '0')) out.push_back('-');
  out.append(s.substr(first));
  return out;
}

std::strong_ordering compareUtf16(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const std::size_t i = firstDifference(a.data(), b.data(), n);
  if (i == n) return a.size() <=> b.size();
  // Back up to the start of the code point that holds the first difference;
  // the common prefix makes that position the same in both strings.
  std::size_t start = i;
  while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80) --start;
  const char32_t ca = codePointAt(a, start);
  const char32_t cb = codePointAt(b, start);
  // UTF-8 byte order is code point order. UTF-16 differs only where a code
  // point above U+FFFF (a surrogate pair, D800..DFFF first) meets one in
  // E000..FFFF: the pair sorts first.
  const bool supA = ca > 0xFFFF;
  const bool supB = cb > 0xFFFF;
  if (supA != supB) {
    const char32_t bmp = supA ? cb : ca;
    if (bmp >= 0xE000) return supA ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return ca <=> cb;
}

std::strong_ordering operator<=>(const Key& a, const Key& b) {
  const auto* as = std::get_if<std::string>(&a.v_);
  const auto* bs = std::get_if<std::string>(&b.v_);
  if (as && bs) return compareUtf16(*as, *bs);
  if (!as && !bs) return *std::get_if<std::int64_t>(&a.v_) <=> *std::get_if<std::int64_t>(&b.v_);
  return as ? std::strong_ordering::greater : std::strong_ordering::less;
}

std::size_t Map::size() const { return kv_.size() / 2; }
const Value& Map::keyAt(std::size_t i) const { return kv_.at(2 * i); }
const Value& Map::valueAt(std::size_t i) const { return kv_.at(2 * i + 1); }

const Value* Map::find(const Value& key) const {
  for (std::size_t i = 0; i < kv_.size(); i += 2) {
    if (kv_[i] == key) return &kv_[i + 1];
  }
  return nullptr;
}

const Value* Map::find(std::string_view key) const {
  for (std::size_t i = 0; i < kv_.size(); i += 2) {
    const auto* s = kv_[i].getIf<std::string>();
    if (s && *s == key) return &kv_[i + 1];
  }
  return nullptr;
}

void Map::set(Value key, Value value) {
  for (std::size_t i = 0; i < kv_.size(); i += 2) {
    if (kv_[i] == key) {
      kv_[i + 1] = std::move(value);
      return;
    }
  }
  append(std::move(key), std::move(value));
}

void Map::append(Value&& key, Value&& value) {
  kv_.push_back(std::move(key));
  kv_.push_back(std::move(value));
}

void Map::append(const Value& key, const Value& value) {
  kv_.push_back(key);
  kv_.push_back(value);
}

namespace {

// Equal values hash alike (0.0 and -0.0 compare equal, so zero is hashed
// without its sign); kinds without a cheap hash share one per kind.
std::size_t hashOf(const Value& v) {
  const std::size_t kind = static_cast<std::size_t>(v.kind()) * 0x9e3779b97f4a7c15ULL;
  if (const auto* s = v.getIf<std::string>()) return kind ^ std::hash<std::string>{}(*s);
  if (const auto* i = v.getIf<std::int64_t>()) return kind ^ std::hash<std::int64_t>{}(*i);
  if (const auto* d = v.getIf<double>()) return kind ^ std::hash<double>{}(*d == 0 ? 0.0 : *d);
  if (const auto* b = v.getIf<bool>()) return kind ^ static_cast<std::size_t>(*b);
  if (const auto* n = v.getIf<BigInt>()) return kind ^ std::hash<std::string>{}(canonicalDecimal(n->decimal));
  return kind;
}

// Value equality, quicker for the usual map key, a string.
bool sameKey(const Value& a, const Value& b) {
  const auto* sa = a.getIf<std::string>();
  const auto* sb = b.getIf<std::string>();
  if (sa || sb) return sa && sb && *sa == *sb;
  return a == b;
}

}  // namespace

void Map::mergeRepeatedKeys() {
  const std::size_t n = size();
  if (n < 2) return;
  bool repeated = false;
  if (n <= 16) {
    // A record's keys are short distinct strings: only keys of one length
    // and one first byte can be equal, so each key is compared with the
    // earlier keys that share those (chained by a mix of the two, modulo 32).
    const std::string* text[16];
    bool allText = true;
    for (std::size_t i = 0; i < n && allText; ++i) {
      text[i] = kv_[2 * i].getIf<std::string>();
      allText = text[i] != nullptr;
    }
    if (allText) {
      std::int8_t lastOfLength[32];
      std::int8_t previous[16];
      std::memset(lastOfLength, -1, sizeof lastOfLength);
      for (std::size_t i = 0; i < n && !repeated; ++i) {
        const std::size_t size = text[i]->size();
        const char* a = text[i]->data();
        const std::size_t chain = (size + 7 * (size ? static_cast<unsigned char>(a[0]) : 0u)) & 31;
        for (int j = lastOfLength[chain]; j >= 0 && !repeated; j = previous[j]) {
          repeated = text[j]->size() == size && std::memcmp(a, text[j]->data(), size) == 0;
        }
        previous[i] = lastOfLength[chain];
        lastOfLength[chain] = static_cast<std::int8_t>(i);
      }
    } else {
      for (std::size_t i = 1; i < n && !repeated; ++i) {
        for (std::size_t j = 0; j < i && !repeated; ++j) repeated = sameKey(kv_[2 * i], kv_[2 * j]);
      }
    }
    if (!repeated) return;
    Map merged;
    merged.reserve(n);
    for (std::size_t i = 0; i < n; ++i) merged.set(std::move(kv_[2 * i]), std::move(kv_[2 * i + 1]));
    *this = std::move(merged);
    return;
  }
  // Large maps: entries grouped by hash, so the merge stays linear.
  std::unordered_multimap<std::size_t, std::size_t> firstAt;  // hash -> entry kept
  firstAt.reserve(n);
  Map merged;
  merged.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Value& key = kv_[2 * i];
    const std::size_t h = hashOf(key);
    auto [lo, hi] = firstAt.equal_range(h);
    bool found = false;
    for (auto it = lo; it != hi; ++it) {
      if (merged.kv_[2 * it->second] == key) {
        merged.kv_[2 * it->second + 1] = std::move(kv_[2 * i + 1]);
        found = true;
        break;
      }
    }
    if (found) continue;
    firstAt.emplace(h, merged.size());
    merged.append(std::move(key), std::move(kv_[2 * i + 1]));
  }
  *this = std::move(merged);
}

void Map::reserve(std::size_t n) { kv_.reserve(2 * n); }

bool operator==(const Map& a, const Map& b) { return a.kv_ == b.kv_; }

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Null: return "Null";
    case Kind::Int: return "int";
    case Kind::Double: return "double";
    case Kind::Bool: return "bool";
    case Kind::String: return "String";
    case Kind::ByteList: return "Uint8List";
    case Kind::IntList: return "List<int>";
    case Kind::DoubleList: return "List<double>";
    case Kind::BoolList: return "List<bool>";
    case Kind::StringList: return "List<String>";
    case Kind::List: return "List";
    case Kind::Map: return "Map";
    case Kind::NorvList: return "NorvList";
    case Kind::DateTime: return "DateTime";
    case Kind::BigInt: return "BigInt";
  }
  return "unknown";
}

}  // namespace norv
