// Keys and values of the box store.
//
// A box maps keys (an unsigned 32-bit integer or a UTF-8 string of at most
// 255 bytes) to typed values. A value keeps its kind through a round trip:
// an integer 5 stays an integer, a floating 5.0 stays floating, a list of
// integers stays a list of integers, and a map keeps its insertion order.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace norv {

class Value;
class BinaryReaderImpl;

// A box key: an integer 0..4294967295 or a string. Range limits are checked by
// the writer (a NorvError names the limit); the type itself holds any int64 so
// that the check can be made before anything is written.
class Key {
 public:
  Key() : v_(std::int64_t{0}) {}
  Key(std::int64_t i) : v_(i) {}                   // NOLINT(implicit)
  Key(int i) : v_(std::int64_t{i}) {}              // NOLINT(implicit)
  Key(std::uint32_t i) : v_(std::int64_t{i}) {}    // NOLINT(implicit)
  Key(std::string s) : v_(std::move(s)) {}         // NOLINT(implicit)
  Key(const char* s) : v_(std::string(s)) {}       // NOLINT(implicit)
  Key(std::string_view s) : v_(std::string(s)) {}  // NOLINT(implicit)

  bool isInt() const { return std::holds_alternative<std::int64_t>(v_); }
  bool isString() const { return !isInt(); }
  std::int64_t asInt() const { return std::get<std::int64_t>(v_); }
  const std::string& asString() const { return std::get<std::string>(v_); }
  // Makes this the string key s, reusing the room of a string it held.
  void assignString(std::string_view s) {
    if (auto* held = std::get_if<std::string>(&v_)) {
      held->assign(s);
    } else {
      v_.emplace<std::string>(s);
    }
  }

  // Key order of a box: every integer before every string; integers by value;
  // strings by their UTF-16 code units (byte order for ASCII).
  friend std::strong_ordering operator<=>(const Key& a, const Key& b);
  friend bool operator==(const Key& a, const Key& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::int64_t, std::string> v_;
};

// Compares two UTF-8 strings by the UTF-16 code units they encode.
std::strong_ordering compareUtf16(std::string_view a, std::string_view b);

using Bytes = std::vector<std::uint8_t>;
using IntList = std::vector<std::int64_t>;
using DoubleList = std::vector<double>;
using BoolList = std::vector<bool>;
using StringList = std::vector<std::string>;
using List = std::vector<Value>;

// A date-time: microseconds since 1970-01-01T00:00:00Z and whether it is UTC
// or local. `withoutZone` marks a value read from a code-16 cell so that it is
// written back with that code.
struct DateTime {
  std::int64_t microsecondsSinceEpoch = 0;
  bool isUtc = false;
  bool withoutZone = false;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// True when s is a decimal integer: digits with an optional leading "-".
bool isDecimalInteger(std::string_view s);
// The canonical text of a decimal integer: no leading zeros ("007" is "7")
// and no sign on zero ("-0" is "0"). Other text comes back as it is.
std::string canonicalDecimal(std::string_view s);

// An integer of any size, held as its decimal text ("-" first when negative).
// The number is its identity: the text is kept in canonical form, and "007"
// and "7" are equal, so they are one key of a map, as the file writes both
// as "7". Text that is no decimal integer is kept as given; the writer
// refuses it.
struct BigInt {
  BigInt() = default;
  explicit BigInt(std::string text) : decimal(canonicalDecimal(text)) {}
  std::string decimal;
  friend bool operator==(const BigInt& a, const BigInt& b) {
    return a.decimal == b.decimal || canonicalDecimal(a.decimal) == canonicalDecimal(b.decimal);
  }
};

// A list of keys of another box (stored and read, never used by the program).
struct NorvList {
  std::string boxName;
  std::vector<Key> keys;
  friend bool operator==(const NorvList&, const NorvList&) = default;
};

// A map from value to value that keeps insertion order. Setting a key that is
// already present replaces its value in place.
class Map {
 public:
  Map() = default;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const Value& keyAt(std::size_t i) const;
  const Value& valueAt(std::size_t i) const;
  // nullptr when absent. Linear: maps in this system are small records.
  const Value* find(const Value& key) const;
  const Value* find(std::string_view key) const;
  const Value* find(const char* key) const { return find(std::string_view(key)); }
  const Value* find(const std::string& key) const { return find(std::string_view(key)); }
  void set(Value key, Value value);
  // Appends without looking for an existing key (used by the reader, which
  // keeps what the file holds).
  void append(Value&& key, Value&& value);
  void append(const Value& key, const Value& value);
  // Folds entries whose key came earlier into that first entry: it keeps
  // its place and takes the later value.
  void mergeRepeatedKeys();
  // Makes room for n entries without changing the contents.
  void reserve(std::size_t n);
  friend bool operator==(const Map& a, const Map& b);

 private:
  // The reader builds the entries in place.
  friend class BinaryReaderImpl;
  std::vector<Value> kv_;  // key0, value0, key1, value1, ...
};

// Holds a value of a rarely used, large kind behind a pointer so that it does
// not widen every cell of Value. Immutable once made; copies share it. A moved
// from box still holds its value, so it never points nowhere.
template <class T>
class Boxed {
 public:
  Boxed(T v) : p_(std::make_shared<const T>(std::move(v))) {}  // NOLINT(implicit)
  Boxed(const Boxed&) = default;
  Boxed(Boxed&& o) noexcept : p_(o.p_) {}
  Boxed& operator=(const Boxed&) = default;
  Boxed& operator=(Boxed&& o) noexcept {
    p_ = o.p_;
    return *this;
  }
  const T& get() const { return *p_; }
  operator const T&() const { return *p_; }  // NOLINT(implicit)
  friend bool operator==(const Boxed& a, const Boxed& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }

 private:
  std::shared_ptr<const T> p_;
};

enum class Kind {
  Null,
  Int,
  Double,
  Bool,
  String,
  ByteList,
  IntList,
  DoubleList,
  BoolList,
  StringList,
  List,
  Map,
  NorvList,
  DateTime,
  BigInt,
};

const char* kindName(Kind k);

class Value {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, bool, std::string, Bytes, IntList, DoubleList,
                               Boxed<BoolList>, StringList, List, Map, Boxed<NorvList>, DateTime, BigInt>;

  Value() = default;
  Value(std::nullptr_t) {}                                  // NOLINT
  Value(std::int64_t i) : v_(i) {}                          // NOLINT
  Value(int i) : v_(std::int64_t{i}) {}                     // NOLINT
  Value(double d) : v_(d) {}                                // NOLINT
  Value(bool b) : v_(b) {}                                  // NOLINT
  Value(std::string s) : v_(std::move(s)) {}                // NOLINT
  Value(const char* s) : v_(std::string(s)) {}              // NOLINT
  Value(Bytes b) : v_(std::move(b)) {}                      // NOLINT
  Value(IntList l) : v_(std::move(l)) {}                    // NOLINT
  Value(DoubleList l) : v_(std::move(l)) {}                 // NOLINT
  Value(BoolList l) : v_(Boxed<BoolList>(std::move(l))) {}  // NOLINT
  Value(StringList l) : v_(std::move(l)) {}                 // NOLINT
  Value(List l) : v_(std::move(l)) {}                       // NOLINT
  Value(Map m) : v_(std::move(m)) {}                        // NOLINT
  Value(NorvList l) : v_(Boxed<NorvList>(std::move(l))) {}  // NOLINT
  Value(DateTime d) : v_(d) {}                              // NOLINT
  Value(BigInt b) : v_(std::move(b)) {}                     // NOLINT
  // A string value made straight from its bytes, without a string in between.
  struct FromText {};
  Value(FromText, std::string_view text) : v_(std::in_place_type<std::string>, text.data(), text.size()) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  template <class T>
  bool is() const {
    return std::holds_alternative<Stored<T>>(v_);
  }
  // Throws std::bad_variant_access on the wrong kind.
  template <class T>
  const T& as() const {
    if constexpr (kBoxed<T>) {
      return std::get<Stored<T>>(v_).get();
    } else {
      return std::get<T>(v_);
    }
  }
  template <class T>
  const T* getIf() const {
    if constexpr (kBoxed<T>) {
      const auto* b = std::get_if<Stored<T>>(&v_);
      return b ? &b->get() : nullptr;
    } else {
      return std::get_if<T>(&v_);
    }
  }

  const Storage& storage() const { return v_; }
  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  // How a kind is held in Storage: the two kinds wider than a string (a
  // NorvList, and a BoolList whose bit vector is wider too) in a box, the
  // rest as they are.
  template <class T>
  static constexpr bool kBoxed = std::is_same_v<T, NorvList> || std::is_same_v<T, BoolList>;
  template <class T>
  using Stored = std::conditional_t<kBoxed<T>, Boxed<T>, T>;

  Storage v_;
};

}  // namespace norv
