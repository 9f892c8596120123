// Byte layout of box files: frames, keys, typed values, checksum, and how a
// reader treats damaged bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "store/adler32.h"
#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/crc32.h"
#include "store/frame_helper.h"
#include "store/keystore.h"
#include "test_util.h"

namespace norv {
namespace {

using test::adapters;
using test::append;
using test::encodeFrame;
using test::le64;

// A frame around a hand-made body, with a correct length and checksum.
Bytes rawFrame(const Bytes& body) {
  // Builds the frame by hand: a four-byte little-endian length, the body, then a four-byte
  // little-endian CRC-32. The length counts the whole frame, body plus 8. A 5-byte body gives 13,
  // or 0D 00 00 00, as in the worked example below.
  Bytes f(4);
  const auto len = static_cast<std::uint32_t>(body.size() + 8);
  for (int i = 0; i < 4; ++i) f[i] = static_cast<std::uint8_t>(len >> (8 * i));
  append(f, body);
  // The CRC runs over the length bytes and the body together. A damaged length field therefore
  // fails the check just as a damaged body byte does.
  const std::uint32_t crc = Crc32::compute(f.data(), 0, f.size());
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return f;
}

TEST(Crc32, MatchesTheCheckValue) {
  const char* s = "123456789";
  // 0xCBF43926 is the published CRC-32 check value for the nine ASCII digits, so this pins the
  // polynomial, the initial value and the final inversion at once.
  EXPECT_EQ(Crc32::compute(reinterpret_cast<const std::uint8_t*>(s), 0, 9), 0xCBF43926u);
  // The offset and length select the range.
  const char* padded = "xx123456789yy";
  // Offset 2 and length 9 skip the two leading and two trailing filler bytes. The result must
  // equal the unpadded CRC.
  EXPECT_EQ(Crc32::compute(reinterpret_cast<const std::uint8_t*>(padded), 2, 9), 0xCBF43926u);
}

// The folding CRC (on processors with the carry-less multiply) against zlib's
// table, for every length around the 64-byte and 16-byte steps where the
// folding hands over to the table, at every alignment, chained from another
// CRC, and over large random buffers.
TEST(Crc32, FoldingAgreesWithTheTable) {
  // A fixed seed keeps the random buffer the same on every run, so a failing length and offset can
  // be reproduced. The 3 MiB buffer also serves the large cases further down.
  std::mt19937 rng(11);
  std::vector<std::uint8_t> data(3 << 20);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  // Lengths 0 to 400 cross six whole 64-byte steps and every 16-byte remainder. Each start offset
  // from 0 to 15 moves the data against 16-byte alignment.
  for (std::size_t n = 0; n <= 400; ++n) {
    for (std::size_t at = 0; at < 16; ++at) {
      // Three starting CRCs: zero, the check value and all ones. They show the fast path carries
      // an incoming CRC exactly as the table does, not only a fresh one.
      for (std::uint32_t before : {0u, 0xCBF43926u, 0xFFFFFFFFu}) {
        // ASSERT stops at the first disagreement, so one bad length does not flood the output with
        // thousands of failures.
        ASSERT_EQ(Crc32::update(before, data.data() + at, n), Crc32::updatePortable(before, data.data() + at, n))
            << "length " << n << " at " << at << " after " << before;
      }
    }
  }
  for (std::size_t n : {4095u, 65536u, 1000003u, 3u << 20}) {
    // n % 7 gives offsets 0, 2, 4 and 5 for these four lengths. For 3 << 20 at offset 5, the min
    // keeps the length at 3145723 so the read stays inside the buffer.
    const std::size_t at = n % 7;
    const std::size_t len = std::min(n, data.size() - at);
    EXPECT_EQ(Crc32::update(7, data.data() + at, len), Crc32::updatePortable(7, data.data() + at, len)) << n;
  }
  // Chaining: a range in two pieces gives the CRC of the whole.
  const std::uint32_t whole = Crc32::compute(data.data(), 0, 100000);
  // The CRC of the first 33333 bytes is the starting value for the remaining 66667 bytes. The
  // result must equal the CRC of all 100000 bytes.
  EXPECT_EQ(Crc32::update(Crc32::compute(data.data(), 0, 33333), data.data() + 33333, 100000 - 33333), whole);
  // The skip comes after every comparison has run. On a processor without the instruction, the
  // test still checks both paths agree, but reports as skipped rather than as a passed folding
  // check.
  if (!Crc32::folds()) GTEST_SKIP() << "this processor has no carry-less multiply: only the table ran";
}

// The same for the backups' second checksum: lengths around the 16-byte
// blocks and the 5552-byte chunks its sums are reduced after, every
// alignment, chained, bytes of all ones (the largest sums) and random ones.
TEST(Adler32, BlockSumsAgreeWithZlib) {
  // Seeded for the same reason as the CRC test, with its own 3 MiB random buffer.
  std::mt19937 rng(5);
  std::vector<std::uint8_t> data(3 << 20);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  // All-ones bytes drive both running sums as high as input can. The 20000 bytes cover the largest
  // length here, 19984, plus the largest offset, 15.
  std::vector<std::uint8_t> ff(20000, 0xFF);
  for (const auto* buf : {&data, &ff}) {
    // The lengths sit on and around 16-byte blocks and the 5552-byte chunk. 5568 is one chunk plus
    // one block, 11104 is two chunks, and 19984 is 1249 whole blocks.
    for (std::size_t n : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 100u, 5551u, 5552u, 5553u, 5568u, 11104u, 11105u, 19984u}) {
      for (std::size_t at = 0; at < 16; ++at) {
        // 1 is the usual starting value. 0xFFF0FFF0 puts 65520, the largest value below the
        // modulus 65521, in both halves. The reduced 0x12345678 sits wholly in the low half with a
        // zero high half.
        for (std::uint32_t before : {1u, 0xFFF0FFF0u, 0x12345678u % 65521u}) {
          ASSERT_EQ(Adler32::update(before, buf->data() + at, n), Adler32::updatePortable(before, buf->data() + at, n))
              << "length " << n << " at " << at << " after " << before;
        }
      }
    }
  }
  // One pass over the whole 3 MiB random buffer from the starting value 1, which covers many chunk
  // reductions in a row.
  EXPECT_EQ(Adler32::update(1, data.data(), data.size()), Adler32::updatePortable(1, data.data(), data.size()));
  // As in the CRC test, the skip only labels the result. Both implementations were still compared.
  if (!Adler32::vectorised()) GTEST_SKIP() << "this processor has no SSSE3: only zlib ran";
}

TEST(FrameLayout, WorkedExampleOfPutAndDelete) {
  // Put of true under "a": length 0D, then 01 (text key), 01 (key length), 61 ('a'), type code 03
  // (bool) and 01 (true), then the four CRC bytes.
  EXPECT_EQ(encodeFrame("a", Value(true)),
            (Bytes{0x0D, 0, 0, 0, 0x01, 0x01, 0x61, 0x03, 0x01, 0x6E, 0x7F, 0xA5, 0x87}));
  // A deletion is a frame whose body stops after the key: length 0B, the same three key bytes, no
  // type code, then the CRC.
  EXPECT_EQ(encodeFrame("a", std::nullopt), (Bytes{0x0B, 0, 0, 0, 0x01, 0x01, 0x61, 0x3C, 0x81, 0x07, 0xBD}));
}

TEST(FrameLayout, IntegerKeyIsLittleEndian) {
  // Bytes 4 to 8 are the key. A leading 0 marks an integer key, followed by four little-endian
  // bytes.
  const Bytes f = encodeFrame(Key(1), Value());
  ASSERT_GE(f.size(), 9u);
  EXPECT_EQ(Bytes(f.begin() + 4, f.begin() + 9), (Bytes{0, 1, 0, 0, 0}));
  const Bytes big = encodeFrame(Key(std::int64_t{0x01020304}), Value());
  // 0x01020304 comes out as 04 03 02 01, showing the byte order and not just the marker.
  EXPECT_EQ(Bytes(big.begin() + 4, big.begin() + 9), (Bytes{0, 4, 3, 2, 1}));
}

TEST(FrameLayout, WriterBufferGrowsToPowersOfTwo) {
  BinaryWriterImpl w(adapters());
  // A new writer starts with 4096 bytes, too small for this one frame.
  EXPECT_EQ(w.capacity(), 4096u);
  Frame f = Frame::put("k", Value(std::string(5000, 'x')));
  // 8192 bytes would hold the frame but is less than twice its size, so the buffer jumps straight
  // to 16384 in one step.
  w.writeFrame(f);
  // 5000 + 15 bytes needed: the smallest power of two >= twice that.
  EXPECT_EQ(w.capacity(), 16384u);
}

// ---- typed values ----

struct RoundTrip {
  // Printed as the case's name through PrintTo, so a failure names the case rather than dumping a
  // Value.
  const char* name;
  // The value written into the frame.
  Value in;
  // The value the reader must give back. It differs from the written value where the format loses
  // precision, as with large integers and microseconds.
  Value expected;
  // The type code expected in the frame byte just after the key.
  std::uint8_t code;
};

// Lets GoogleTest print each parameter by its name.
void PrintTo(const RoundTrip& r, std::ostream* os) { *os << r.name; }

class ValueRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Keys go in neither sorted nor reverse order and mix text with an integer, with a null value
// among them. The round trip therefore checks order, key kinds and nulls in one map.
Map orderedMap() {
  Map m;
  m.set("z", 1);
  m.set("a", 2.5);
  m.set(Value(7), "int key");
  m.set("m", Value());
  return m;
}

// Builds a DateTime from microseconds, the UTC flag and the no-zone flag. The no-zone flag
// defaults to false.
DateTime dt(std::int64_t us, bool utc, bool noZone = false) { return DateTime{us, utc, noZone}; }

// Expected values show integers of kind 1 travel as doubles: 2^53 + 1 comes back as 2^53. Times
// keep milliseconds, rounding down: 1,500,999 µs becomes 1,500,000 and -1 µs becomes -1000. Code
// 16 is kept for times written without a zone.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, ValueRoundTrip,
    ::testing::Values(
        RoundTrip{"null", Value(), Value(), 0}, RoundTrip{"int", Value(5), Value(5), 1},
        RoundTrip{"negative_int", Value(std::int64_t{-42}), Value(std::int64_t{-42}), 1},
        RoundTrip{"int_2_53_exact", Value(std::int64_t{9007199254740992}), Value(std::int64_t{9007199254740992}), 1},
        RoundTrip{"int_2_53_plus_1_loses_low_bit", Value(std::int64_t{9007199254740993}),
                  Value(std::int64_t{9007199254740992}), 1},
        RoundTrip{"double_5", Value(5.0), Value(5.0), 2}, RoundTrip{"double_fraction", Value(-0.1), Value(-0.1), 2},
        RoundTrip{"bool_true", Value(true), Value(true), 3}, RoundTrip{"bool_false", Value(false), Value(false), 3},
        RoundTrip{"empty_string", Value(""), Value(""), 4},
        RoundTrip{"utf8_string", Value("dirham \xD8\xAF.\xD8\xA5 \xF0\x9F\x9B\x92"),
                  Value("dirham \xD8\xAF.\xD8\xA5 \xF0\x9F\x9B\x92"), 4},
        RoundTrip{"long_text_ascii_then_not", Value("Basmati Rice 5kg \xC3\xA9l\xC3\xA9phant and more"),
                  Value("Basmati Rice 5kg \xC3\xA9l\xC3\xA9phant and more"), 4},
        RoundTrip{"byte_list", Value(Bytes{0, 1, 255}), Value(Bytes{0, 1, 255}), 5},
        RoundTrip{"int_list", Value(IntList{1, -2, 9007199254740993}), Value(IntList{1, -2, 9007199254740992}), 6},
        RoundTrip{"double_list", Value(DoubleList{1.0, 2.5}), Value(DoubleList{1.0, 2.5}), 7},
        RoundTrip{"bool_list", Value(BoolList{true, false, true}), Value(BoolList{true, false, true}), 8},
        RoundTrip{"string_list", Value(StringList{"a", "", "ccc"}), Value(StringList{"a", "", "ccc"}), 9},
        RoundTrip{"general_list_of_ints_stays_general", Value(List{Value(1), Value(2)}),
                  Value(List{Value(1), Value(2)}), 10},
        RoundTrip{"mixed_list", Value(List{Value(1), Value("x"), Value(), Value(List{})}),
                  Value(List{Value(1), Value("x"), Value(), Value(List{})}), 10},
        RoundTrip{"map_keeps_order_and_key_kinds", Value(orderedMap()), Value(orderedMap()), 11},
        RoundTrip{"reference_list", Value(NorvList{"bproducts", {Key(3), Key("x")}}),
                  Value(NorvList{"bproducts", {Key(3), Key("x")}}), 12},
        RoundTrip{"datetime_utc_rounds_down_to_ms", Value(dt(1'500'999, true)), Value(dt(1'500'000, true)), 18},
        RoundTrip{"datetime_local", Value(dt(86'400'000'000, false)), Value(dt(86'400'000'000, false)), 18},
        RoundTrip{"datetime_minus_one_us_is_minus_one_ms", Value(dt(-1, true)), Value(dt(-1000, true)), 18},
        RoundTrip{"datetime_without_zone_keeps_code_16", Value(dt(5'000, false, true)), Value(dt(5'000, false, true)),
                  16},
        RoundTrip{"bigint", Value(BigInt{"-123456789012345678901234567890"}),
                  Value(BigInt{"-123456789012345678901234567890"}), 17}));

TEST_P(ValueRoundTrip, ComesBackWithItsKind) {
  const auto& p = GetParam();
  // Key "k" gives bytes 4 to 6 as 01 01 6B, so byte 7 is the value's type code.
  const Bytes f = encodeFrame("k", p.in);
  ASSERT_GT(f.size(), 7u);
  EXPECT_EQ(f[7], p.code) << "type code after the key 01 01 6B";
  Keystore ks;
  // framesFromBytes returns -1 when every frame up to the end was read whole.
  EXPECT_EQ(FrameHelper::framesFromBytes(f, ks, adapters()), -1);
  const auto got = ks.get("k");
  ASSERT_TRUE(got.has_value());
  // The kind is checked on its own as well as by equality, so each case pins the kind it names.
  EXPECT_EQ(got->kind(), p.expected.kind());
  EXPECT_TRUE(*got == p.expected);
}

TEST(ValueRoundTripEdge, NanAndInfinityStayFloating) {
  Keystore ks;
  // NaN is not equal to itself, so it is checked with isnan below rather than by equality.
  Bytes file = encodeFrame("nan", Value(std::nan("")));
  append(file, encodeFrame("inf", Value(-INFINITY)));
  ASSERT_EQ(FrameHelper::framesFromBytes(file, ks, adapters()), -1);
  EXPECT_TRUE(std::isnan(ks.get("nan")->as<double>()));
  EXPECT_EQ(ks.get("inf")->as<double>(), -INFINITY);
}

TEST(ValueRoundTripEdge, MapOrderSurvivesAsWritten) {
  Map m;
  // Each key is also its own value. "Z" after "a" and "storeName" first make the written order
  // unlike any sorted order.
  for (const char* k : {"storeName", "address", "billNo", "a", "Z"}) m.set(k, k);
  Keystore ks;
  ASSERT_EQ(FrameHelper::framesFromBytes(encodeFrame("rec", Value(m)), ks, adapters()), -1);
  const Value rec = *ks.get("rec");
  const Map& back = rec.as<Map>();
  ASSERT_EQ(back.size(), 5u);
  // The keys are compared by position, so a reader that sorted or hashed them into another order
  // would fail here.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(back.keyAt(i) == m.keyAt(i)) << i;
}

// ---- keys ----

class KeyRoundTrip : public ::testing::TestWithParam<Key> {};

// The cases cover an empty key, a plain key, 255 ASCII bytes, 255 bytes of multibyte text, and the
// integer ends 0 and 4294967295. Both lengths sit at the 255-byte limit that the refusal cases
// below go one past.
INSTANTIATE_TEST_SUITE_P(Keys, KeyRoundTrip,
                         ::testing::Values(Key(""), Key("curCustomer"), Key(std::string(255, 'k')),
                                           // 85 three-byte characters: 255 UTF-8 bytes.
                                           Key([] {
                                             std::string s;
                                             for (int i = 0; i < 85; ++i) s += "\xE2\x82\xAC";
                                             return s;
                                           }()),
                                           Key(0), Key(std::int64_t{4294967295})));

TEST_P(KeyRoundTrip, ComesBackUnchanged) {
  Keystore ks;
  // One put frame is read back into a fresh store.
  ASSERT_EQ(FrameHelper::framesFromBytes(encodeFrame(GetParam(), Value(1)), ks, adapters()), -1);
  auto keys = ks.getKeys();
  // Exactly one key, so the key cannot have been split or duplicated on the way back.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys[0] == GetParam());
}

TEST(KeyRoundTrip, EmptyStringKeyIsByteOneThenLengthZero) {
  const Bytes f = encodeFrame("", std::nullopt);
  // Byte 1 marks a text key and length 0 follows, with no text bytes before the frame ends.
  EXPECT_EQ(Bytes(f.begin() + 4, f.begin() + 6), (Bytes{1, 0}));
}

// ---- what the format cannot hold ----

struct Refusal {
  // Printed through PrintTo as the case's label.
  const char* name;
  Key key;
  Value value;
  // A piece of text the error must contain. It names the limit that was broken.
  const char* messagePart;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class WriterRefuses : public ::testing::TestWithParam<Refusal> {};

INSTANTIATE_TEST_SUITE_P(
    Limits, WriterRefuses,
    ::testing::Values(
        Refusal{"string_key_256_bytes", Key(std::string(256, 'k')), Value(1), "255 UTF-8 bytes"},
        Refusal{"negative_int_key", Key(std::int64_t{-1}), Value(1), "0 to 4294967295"},
        Refusal{"int_key_2_32", Key(std::int64_t{4294967296}), Value(1), "0 to 4294967295"},
        Refusal{"key_not_utf8", Key(std::string("\xC3\x28")), Value(1), "UTF-8"},
        Refusal{"string_not_utf8", Key("k"), Value(std::string("\xFF")), "UTF-8"},
        Refusal{"string_not_utf8_after_ascii", Key("k"), Value(std::string("abcdefghijklmnop\xE2\x82")), "UTF-8"},
        Refusal{"key_not_utf8_after_ascii", Key(std::string("abcdefgh\xC0\xAFijklmnop")), Value(1), "UTF-8"},
        Refusal{"nested_string_not_utf8", Key("k"), Value(List{Value(std::string("a\xED\xA0\x80"))}), "UTF-8"},
        Refusal{"bigint_256_chars", Key("k"), Value(BigInt{std::string(256, '9')}), "255 characters"},
        Refusal{"bigint_not_decimal", Key("k"), Value(BigInt{"12a"}), "decimal"},
        Refusal{"reference_list_name_256", Key("k"), Value(NorvList{std::string(256, 'b'), {}}), "255 characters"},
        Refusal{"reference_list_key_out_of_range", Key("k"), Value(NorvList{"b", {Key(std::int64_t{-5})}}),
                "0 to 4294967295"},
        Refusal{"datetime_beyond_range", Key("k"), Value(DateTime{8640000000000001LL * 1000, true, false}),
                "8640000000000000"}));

TEST_P(WriterRefuses, WithANorvErrorNamingTheLimit) {
  const auto& p = GetParam();
  BinaryWriterImpl w(adapters());
  Frame f = Frame::put(p.key, p.value);
  try {
    // The refusal must come from writeFrame itself. Reaching the next line means no error was
    // thrown.
    w.writeFrame(f);
    FAIL() << "no error";
  } catch (const NorvError& e) {
    EXPECT_NE(std::string(e.what()).find(p.messagePart), std::string::npos) << e.what();
    // rfind with position 0 only matches at the start, so this requires what() to begin with the
    // "NorvError: " prefix.
    EXPECT_EQ(std::string(e.what()).rfind("NorvError: ", 0), 0u);
  }
}

TEST(WriterRefuses, UnknownKindWhenNoAdapterCoversIt) {
  // An empty adapter table gives the writer no way to write a BigInt.
  AdapterTable empty;
  BinaryWriterImpl w(empty);
  Frame f = Frame::put("k", Value(BigInt{"1"}));
  try {
    w.writeFrame(f);
    FAIL();
  } catch (const NorvError& e) {
    // message() is compared whole and carries no "NorvError: " prefix, unlike what() above.
    EXPECT_EQ(e.message(), "Cannot write, unknown type: BigInt. Did you forget to register an adapter?");
  }
}

// ---- exact bytes written and read ----

Bytes bodyOf(const Bytes& frame) { return Bytes(frame.begin() + 4, frame.end() - 4); }

// Reads a whole file and returns the value under "k". A read that does not end at -1 is recorded
// as a failure but still returns.
Value readBack(const Bytes& file) {
  Keystore ks;
  EXPECT_EQ(FrameHelper::framesFromBytes(file, ks, adapters()), -1);
  auto v = ks.get("k");
  // When the key is absent, a failure is added and a placeholder text is returned. Callers'
  // comparisons then fail instead of dereferencing an empty optional.
  if (!v) {
    ADD_FAILURE() << "the key is absent";
    return Value("<absent>");
  }
  return *v;
}

TEST(ExactBytes, ReferenceListBoxNameIsOneBytePerCharacter) {
  // "é" is U+00E9: the single byte E9, not its two UTF-8 bytes.
  const Bytes f = encodeFrame("k", Value(NorvList{"b\xC3\xA9", {Key(1)}}));
  // Body layout for a reference list: type code 0C, a four-byte key count (1), a one-byte name
  // length (2), the name at one byte per character ('b', E9), then each key in key form (00 01 00
  // 00 00).
  EXPECT_EQ(bodyOf(f), (Bytes{0x01, 0x01, 'k', 0x0C, 1, 0, 0, 0, 2, 'b', 0xE9, 0x00, 1, 0, 0, 0}));
  EXPECT_TRUE(readBack(f) == Value(NorvList{"b\xC3\xA9", {Key(1)}}));
  // Bytes 80 to FF stored by another writer read back as U+0080 to U+00FF.
  const Bytes stored = rawFrame({0x01, 0x01, 'k', 0x0C, 0, 0, 0, 0, 2, 0xFF, 0x80});
  // FF and 80 become the two-byte UTF-8 forms of U+00FF and U+0080 in memory.
  EXPECT_TRUE(readBack(stored) == Value(NorvList{"\xC3\xBF\xC2\x80", {}}));
}

TEST(ExactBytes, ReferenceListBoxNameAboveU00FFIsRefused) {
  BinaryWriterImpl w(adapters());
  // "€" is U+20AC, beyond the one-byte range the name is stored in.
  Frame f = Frame::put("k", Value(NorvList{"b\xE2\x82\xAC", {}}));  // "b€"
  try {
    w.writeFrame(f);
    FAIL() << "no error";
  } catch (const NorvError& e) {
    EXPECT_NE(e.message().find("U+00FF"), std::string::npos) << e.what();
  }
  // 255 characters of two UTF-8 bytes each still fit: one byte each.
  std::string name;
  for (int i = 0; i < 255; ++i) name += "\xC3\xA9";
  const Bytes ok = encodeFrame("k", Value(NorvList{name, {}}));
  // Byte 12 is the name length: 4 length bytes, 3 key bytes, the type code and 4 count bytes come
  // before it. 255 characters fit even though they take 510 bytes in memory.
  EXPECT_EQ(ok[12], 255);
  // Length, key, code, count, name length, 255 name bytes and CRC: 272 bytes in all.
  EXPECT_EQ(ok.size(), 4u + 3 + 1 + 4 + 1 + 255 + 4);
}

struct Canonical {
  // The big-integer text as given to BigInt.
  const char* given;
  // The text the frame must hold.
  const char* written;
};
void PrintTo(const Canonical& c, std::ostream* os) { *os << c.given; }

class BigIntWritten : public ::testing::TestWithParam<Canonical> {};

INSTANTIATE_TEST_SUITE_P(Decimal, BigIntWritten,
                         ::testing::Values(Canonical{"007", "7"}, Canonical{"-0", "0"}, Canonical{"-000", "0"},
                                           Canonical{"000", "0"}, Canonical{"-007", "-7"}, Canonical{"10", "10"},
                                           Canonical{"-10", "-10"}, Canonical{"0", "0"}));

TEST_P(BigIntWritten, InCanonicalDecimal) {
  const std::string written = GetParam().written;
  // The expected body is key "k", code 17, a one-byte text length, then the canonical text.
  Bytes expected{0x01, 0x01, 'k', 17, static_cast<std::uint8_t>(written.size())};
  expected.insert(expected.end(), written.begin(), written.end());
  const Bytes f = encodeFrame("k", Value(BigInt{GetParam().given}));
  EXPECT_EQ(bodyOf(f), expected);
  // The value read back equals a BigInt of the canonical text, so leading zeros and a minus on
  // zero do not survive.
  EXPECT_TRUE(readBack(f) == Value(BigInt{written}));
}

TEST(ExactBytes, MapWithARepeatedKeyKeepsItsFirstPlaceAndLastValue) {
  // {"a": 1, "b": 2, "a": 3} as another writer may store it.
  Bytes body{0x01, 0x01, 'k', 11, 3, 0, 0, 0};
  for (auto [key, n] : {std::pair{'a', 1.0}, std::pair{'b', 2.0}, std::pair{'a', 3.0}}) {
    // Each entry is a text key (code 4, four-byte length 1, the letter) followed by type code 1
    // and the number's eight bytes.
    append(body, Bytes{4, 1, 0, 0, 0, static_cast<std::uint8_t>(key), 1});
    append(body, le64(n));
  }
  const Value back = readBack(rawFrame(body));
  const Map& m = back.as<Map>();
  // Three entries become two. "a" stays at index 0, where it first appeared, and takes 3, the
  // value it was given last.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m.keyAt(0) == Value("a"));
  EXPECT_TRUE(m.valueAt(0) == Value(3));
  EXPECT_TRUE(m.keyAt(1) == Value("b"));
  EXPECT_TRUE(m.valueAt(1) == Value(2));
}

TEST(ExactBytes, SmallMapWithMixedKeysMergesEqualOnes) {
  // {"": 1, 0.0: 2, "": 3, -0.0: 4}: the empty text twice, and a floating
  // 0.0 and -0.0 that are equal keys.
  Bytes body{0x01, 0x01, 'k', 11, 4, 0, 0, 0};
  // The empty text key: code 4, a length of 0 and no bytes.
  append(body, Bytes{4, 0, 0, 0, 0, 1});
  append(body, le64(1.0));
  // Code 2 marks a floating key followed by its eight bytes.
  append(body, Bytes{2});
  append(body, le64(0.0));
  append(body, Bytes{1});
  append(body, le64(2.0));
  append(body, Bytes{4, 0, 0, 0, 0, 1});
  append(body, le64(3.0));
  append(body, Bytes{2});
  append(body, le64(-0.0));
  append(body, Bytes{1});
  append(body, le64(4.0));
  const Value back = readBack(rawFrame(body));
  const Map& m = back.as<Map>();
  // 0.0 and -0.0 merge like the two empty texts. Four entries become two, each keeping its first
  // place and its last value (3 and 4).
  ASSERT_EQ(m.size(), 2u);
  EXPECT_TRUE(m.keyAt(0) == Value(""));
  EXPECT_TRUE(m.valueAt(0) == Value(3));
  EXPECT_TRUE(m.keyAt(1) == Value(0.0));
  EXPECT_TRUE(m.valueAt(1) == Value(4));
}

TEST(ExactBytes, MapKeysOfOneLengthStayApartWhenTheyDiffer) {
  // Keys of equal length that differ only in their last byte, or only in
  // their first: none of them is a repeat.
  Bytes body{0x01, 0x01, 'k', 11, 3, 0, 0, 0};
  int n = 0;
  for (const char* key : {"createdAt", "createdAu", "dreatedAt"}) {
    // Every key is 9 bytes long, so the keys can only be told apart by their content.
    append(body, Bytes{4, 9, 0, 0, 0});
    append(body, Bytes(key, key + 9));
    append(body, Bytes{1});
    // Values 1, 2 and 3 in order. Index 2 holding 3 shows no key was merged into an earlier one.
    append(body, le64(++n));
  }
  const Value back = readBack(rawFrame(body));
  const Map& m = back.as<Map>();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_TRUE(m.keyAt(2) == Value("dreatedAt"));
  EXPECT_TRUE(m.valueAt(2) == Value(3));
}

TEST(ExactBytes, LargeMapWithRepeatedKeysMergesThemToo) {
  // 40 entries over 20 keys (each key twice, the second time with its value
  // plus 100), with an integer 0 and a floating -0.0 key that are equal.
  Bytes body{0x01, 0x01, 'k', 11, 42, 0, 0, 0};
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20; ++i) {
      // Keys "f0" to "f19", written twice. The second round's value is i + 100.
      const std::string key = std::string("f").append(std::to_string(i));
      append(body, Bytes{4, static_cast<std::uint8_t>(key.size()), 0, 0, 0});
      append(body, Bytes(key.begin(), key.end()));
      append(body, Bytes{1});
      append(body, le64(i + 100.0 * round));
    }
  }
  append(body, Bytes{2});
  append(body, le64(0.0));
  append(body, Bytes{4, 1, 0, 0, 0, 'x'});
  append(body, Bytes{2});
  append(body, le64(-0.0));
  append(body, Bytes{4, 1, 0, 0, 0, 'y'});
  const Value back = readBack(rawFrame(body));
  const Map& m = back.as<Map>();
  // 20 text keys and one zero key make 21 entries. Each text key keeps its first-round place and
  // its second-round value.
  ASSERT_EQ(m.size(), 21u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(m.keyAt(i) == Value(std::string("f").append(std::to_string(i))));
    EXPECT_TRUE(m.valueAt(i) == Value(i + 100)) << i;
  }
  // The merged zero key is last and takes "y", the value of the later -0.0 entry.
  EXPECT_TRUE(m.valueAt(20) == Value("y"));
}

// ---- big-integer map keys ----

// A big-integer map key as a frame stores it: code 17, a count, the text.
Bytes bigIntKey(const std::string& text) {
  // The count is a single byte, which holds every text up to the 255-character limit the writer
  // enforces.
  Bytes b{17, static_cast<std::uint8_t>(text.size())};
  append(b, Bytes(text.begin(), text.end()));
  return b;
}

struct OneNumber {
  // The spelling set first.
  const char* first;
  // The spelling set last, for the same number.
  const char* second;
  // The decimal form the single key must end up with.
  const char* canonical;
};
void PrintTo(const OneNumber& c, std::ostream* os) { *os << c.first << " and " << c.second; }

class BigIntMapKey : public ::testing::TestWithParam<OneNumber> {};

INSTANTIATE_TEST_SUITE_P(Spellings, BigIntMapKey,
                         ::testing::Values(OneNumber{"7", "007", "7"}, OneNumber{"007", "7", "7"},
                                           OneNumber{"0", "-0", "0"}, OneNumber{"-000", "000", "0"},
                                           OneNumber{"-0007", "-7", "-7"},
                                           OneNumber{"123456789012345678901234567890",
                                                     "000123456789012345678901234567890",
                                                     "123456789012345678901234567890"}));

TEST_P(BigIntMapKey, TwoSpellingsOfOneNumberAreOneKeyInMemoryAndInTheFrame) {
  const auto& p = GetParam();
  Map m;
  // "x" sits between the two spellings, so the test can tell whether the merged key kept the first
  // place or moved to the end.
  m.set(Value(BigInt{p.first}), Value(1));
  m.set("x", 2);
  m.set(Value(BigInt{p.second}), Value(3));
  // Two entries, not three. The map itself treats both spellings as one key before anything is
  // written.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.keyAt(0).as<BigInt>().decimal, p.canonical);
  EXPECT_TRUE(m.valueAt(0) == Value(3)) << "the later spelling set the one key";
  // Looking up by the first spelling finds the merged entry, so lookups also go by the number and
  // not by the text.
  ASSERT_NE(m.find(Value(BigInt{p.first})), nullptr);
  EXPECT_TRUE(*m.find(Value(BigInt{p.first})) == Value(3));

  const Bytes f = encodeFrame("k", Value(m));
  // The frame holds two entries: the canonical big-integer key with 3, then "x" with 2.
  Bytes expected{0x01, 0x01, 'k', 11, 2, 0, 0, 0};
  append(expected, bigIntKey(p.canonical));
  append(expected, Bytes{1});
  append(expected, le64(3));
  append(expected, Bytes{4, 1, 0, 0, 0, 'x', 1});
  append(expected, le64(2));
  EXPECT_EQ(bodyOf(f), expected) << "the frame holds the key once";
  // Decoding the frame gives back a map equal to the in-memory one, with the same single key.
  EXPECT_TRUE(readBack(f) == Value(m)) << "what is read is what was in memory";
}

TEST(ExactBytes, AMapThatAlreadyHoldsOneBigIntegerTwiceReadsAsOneKey) {
  // {7: 1, "x": 2, 7: 3} as frames were written while "7" and "007" were
  // two keys, and the same with the second key kept as "007" by another
  // writer: one key, first place, last value.
  for (const char* second : {"7", "007"}) {
    SCOPED_TRACE(second);
    // An entry count of 3, with the big-integer key 7 first and last.
    Bytes body{0x01, 0x01, 'k', 11, 3, 0, 0, 0};
    append(body, bigIntKey("7"));
    append(body, Bytes{1});
    append(body, le64(1));
    append(body, Bytes{4, 1, 0, 0, 0, 'x', 1});
    append(body, le64(2));
    append(body, bigIntKey(second));
    append(body, Bytes{1});
    append(body, le64(3));
    // Both spellings of the repeat merge into the first entry, so the map holds "7" then "x".
    const Value back = readBack(rawFrame(body));
    const Map& m = back.as<Map>();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.keyAt(0).as<BigInt>().decimal, "7");
    EXPECT_TRUE(m.valueAt(0) == Value(3));
    EXPECT_TRUE(m.keyAt(1) == Value("x"));
    // Written again, it holds the key once: the key and the map's head,
    // then 12 bytes for 7 and its integer, 15 for "x" and its integer.
    EXPECT_EQ(bodyOf(encodeFrame("k", back)).size(), 8u + 12 + 15);
  }
}

TEST(ExactBytes, ALargeMapMergesBigIntegerKeysByTheirNumber) {
  // 20 big-integer keys "0" to "19", then "007" and "-0": past the size
  // where repeated keys are found by hashing.
  Bytes body{0x01, 0x01, 'k', 11, 22, 0, 0, 0};
  for (int i = 0; i < 20; ++i) {
    append(body, bigIntKey(std::to_string(i)));
    append(body, Bytes{1});
    append(body, le64(i));
  }
  for (const char* repeat : {"007", "-0"}) {
    append(body, bigIntKey(repeat));
    append(body, Bytes{1});
    append(body, le64(100));
  }
  const Value back = readBack(rawFrame(body));
  const Map& m = back.as<Map>();
  // The two repeats merge into existing keys, so 20 remain in their first order.
  ASSERT_EQ(m.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(m.keyAt(i).as<BigInt>().decimal, std::to_string(i));
    // Only 0, reached through "-0", and 7, reached through "007", take the later value 100.
    EXPECT_TRUE(m.valueAt(i) == Value(i == 0 || i == 7 ? 100 : i)) << i;
  }
}

// ---- reading damaged files ----

Bytes threeFrames() {
  // Puts "a", puts integer key 7, then deletes "a". Each state of the store shows which frames
  // were read.
  Bytes file = encodeFrame("a", Value(1));
  append(file, encodeFrame(Key(7), Value("seven")));
  append(file, encodeFrame("a", std::nullopt));
  return file;
}

TEST(ReadFrames, EmptyFileHasNoFrames) {
  Keystore ks;
  // An empty input is a clean end, not a damaged one.
  EXPECT_EQ(FrameHelper::framesFromBytes(Bytes{}, ks, adapters()), -1);
  EXPECT_EQ(ks.length(), 0u);
}

// A deletion of a key that is not there neither fails the read nor counts as a deleted entry.
TEST(ReadFrames, DeletionOfAbsentKeyChangesNothing) {
  Bytes file = encodeFrame("x", Value(1));
  append(file, encodeFrame("y", std::nullopt));
  Keystore ks;
  EXPECT_EQ(FrameHelper::framesFromBytes(file, ks, adapters()), -1);
  EXPECT_EQ(ks.length(), 1u);
  EXPECT_EQ(ks.deletedEntries(), 0u);
}

TEST(ReadFrames, TruncationAtEveryOffsetKeepsTheWholeFramesBefore) {
  const Bytes file = threeFrames();
  // f1 and f2 are where the second and third frames start.
  const std::size_t f1 = encodeFrame("a", Value(1)).size();
  const std::size_t f2 = f1 + encodeFrame(Key(7), Value("seven")).size();
  // Every cut from 0 to the full size, including both ends.
  for (std::size_t cut = 0; cut <= file.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    Keystore ks;
    const auto r = FrameHelper::framesFromBytes(part, ks, adapters());
    // At a frame boundary the read ends cleanly with -1. Otherwise the result is the start of the
    // frame the cut fell in.
    const bool boundary = cut == 0 || cut == f1 || cut == f2 || cut == file.size();
    const std::size_t lastStart = cut < f1 ? 0 : cut < f2 ? f1 : f2;
    EXPECT_EQ(r, boundary ? -1 : static_cast<std::int64_t>(lastStart));
    // "a" is present once the first frame is whole, and gone again only when the cut keeps the
    // whole deleting frame.
    EXPECT_EQ(ks.containsKey("a"), cut >= f1 && cut < file.size());
    EXPECT_EQ(ks.containsKey(Key(7)), cut >= f2);
  }
}

TEST(ReadFrames, ABitFlipAnywhereStopsAtThatFrame) {
  const Bytes file = threeFrames();
  const std::size_t f1 = encodeFrame("a", Value(1)).size();
  const std::size_t f2 = f1 + encodeFrame(Key(7), Value("seven")).size();
  // Every single bit of the file, one at a time, on a fresh copy.
  for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    Bytes damaged = file;
    damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    const std::size_t byte = bit / 8;
    // Because the CRC covers the length bytes too, a flip anywhere in a frame, length field
    // included, stops the read at that frame's start.
    const std::size_t frameStart = byte < f1 ? 0 : byte < f2 ? f1 : f2;
    Keystore ks;
    EXPECT_EQ(FrameHelper::framesFromBytes(damaged, ks, adapters()), static_cast<std::int64_t>(frameStart));
    // Nothing from the damaged frame or after it is read.
    EXPECT_EQ(ks.containsKey("a"), frameStart > 0);
    // A flip in the deleting frame leaves "a" present, since the deletion is never applied.
    EXPECT_EQ(ks.containsKey(Key(7)), frameStart > f1);
  }
}

class LengthField : public ::testing::TestWithParam<std::uint32_t> {};
// Lengths 0 to 7 are below the 8 bytes of length and CRC that every frame needs. 0xFFFFFFFF points
// far past the end of the file.
INSTANTIATE_TEST_SUITE_P(BadLengths, LengthField, ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0xFFFFFFFFu));

TEST_P(LengthField, StopsReadingAtThatFrame) {
  Bytes file = encodeFrame("ok", Value(1));
  const std::size_t second = file.size();
  const std::uint32_t len = GetParam();
  // The bad length is written little-endian where a second frame would start.
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(len >> (8 * i)));
  // Enough bytes after it that only the length can be the reason.
  append(file, Bytes(16, 0));
  append(file, encodeFrame("after", Value(2)));
  Keystore ks;
  // The read stops at the second frame's offset and does not try to find the next valid frame.
  EXPECT_EQ(FrameHelper::framesFromBytes(file, ks, adapters()), static_cast<std::int64_t>(second));
  EXPECT_TRUE(ks.containsKey("ok"));
  // "after" is a whole, valid frame, yet it is not read once an earlier frame has failed.
  EXPECT_FALSE(ks.containsKey("after"));
}

// A large file's second half is checked on a thread of its own while the
// first half is replayed; the outcome must be what reading in order gives.
TEST(ReadFrames, SecondHalfCheckedApartEndsWhereReadingInOrderEnds) {
  // What one replay gives: the returned end offset, the keys in the store, and whether it threw.
  struct Outcome {
    std::int64_t end = 0;
    std::size_t length = 0;
    bool threw = false;
  };
  auto replay = [](const Bytes& file, std::size_t parallelFrom) {
    Outcome o;
    Keystore ks;
    // The file is copied into a raw buffer because replayImage takes ownership of the image.
    RawBytes image = allocateRaw(file.size());
    std::memcpy(image.get(), file.data(), file.size());
    try {
      // An exception leaves the end at its default, but the store length is still recorded for the
      // comparison below.
      o.end = FrameHelper::replayImage(std::move(image), file.size(), ks, adapters(), parallelFrom);
    } catch (const std::exception&) {
      o.threw = true;
    }
    o.length = ks.length();
    return o;
  };
  struct Case {
    const char* what;
    // Damaged frames end the valid part. Unreadable frames make the replay throw.
    int flipped;     // frame whose checksum no longer matches, or -1
    int unreadable;  // frame that passes its checksum but cannot be read, or -1
    int stopFrame;   // where the valid part ends (-1: the whole file), when nothing throws
    bool throws;
  };
  // Frames are numbered from 0 to 39. The mixed cases check which problem wins when both are
  // present: the earlier one in file order.
  const Case cases[] = {
      {"whole", -1, -1, -1, false},
      {"damaged in the first half", 5, -1, 5, false},
      {"damaged in the second half", 30, -1, 30, false},
      {"unreadable in the first half", -1, 5, 0, true},
      {"unreadable in the second half", -1, 30, 0, true},
      {"damaged before an unreadable frame", 5, 30, 5, false},
      {"unreadable before a damaged frame", 30, 10, 0, true},
      {"damaged last frame", 39, -1, 39, false},
  };
  for (const Case& c : cases) {
    Bytes file;
    std::vector<std::size_t> offsets;
    for (int i = 0; i < 40; ++i) {
      offsets.push_back(file.size());
      // The unreadable frame has a correct CRC and key "u" plus one digit, then type code 0xC8,
      // which no reader knows.
      Bytes frame = i == c.unreadable ? rawFrame({0x01, 0x02, 'u', static_cast<std::uint8_t>('0' + i % 10), 0xC8})
                                      : encodeFrame(std::string("k").append(std::to_string(i)), Value(i));
      // frame.size() - 5 is the last body byte, just before the four CRC bytes.
      if (i == c.flipped) frame[frame.size() - 5] ^= 0x01;  // a body byte: the checksum fails
      append(file, frame);
    }
    // inOrder passes the largest size_t as parallelFrom and split passes 1. Both outcomes must
    // match the case's expectation.
    const Outcome inOrder = replay(file, std::numeric_limits<std::size_t>::max());
    const Outcome split = replay(file, 1);
    EXPECT_EQ(split.threw, c.throws) << c.what;
    EXPECT_EQ(inOrder.threw, c.throws) << c.what;
    // When a case throws, only the throw is compared. The end offset and store length are not.
    if (!c.throws) {
      // The expected end is the damaged frame's offset, or -1 when the whole file is valid.
      const std::int64_t end = c.stopFrame < 0 ? -1 : static_cast<std::int64_t>(offsets[c.stopFrame]);
      EXPECT_EQ(split.end, end) << c.what;
      EXPECT_EQ(inOrder.end, end) << c.what;
      // Frames k0 to k(stopFrame - 1) were read, so the store holds exactly stopFrame keys, or 40
      // for the whole file.
      EXPECT_EQ(split.length, c.stopFrame < 0 ? 40u : static_cast<std::size_t>(c.stopFrame)) << c.what;
      EXPECT_EQ(split.length, inOrder.length) << c.what;
    }
  }
}

TEST(ReadFrames, LeftoverBodyBytesAreSkipped) {
  // Key "k", int 3, then two extra bytes inside the frame.
  Bytes body{1, 1, 'k', 1};
  BinaryWriterImpl w(adapters());
  w.writeDouble(3.0);
  append(body, w.toBytes());
  // The CRC covers these two extra bytes, so the frame stays valid. The reader uses the length to
  // move to the next frame.
  append(body, Bytes{0xAA, 0xBB});
  Bytes file = rawFrame(body);
  append(file, encodeFrame("next", Value(true)));
  Keystore ks;
  EXPECT_EQ(FrameHelper::framesFromBytes(file, ks, adapters()), -1);
  // The double 3.0 under code 1 reads back as the integer 3.
  EXPECT_TRUE(*ks.get("k") == Value(3));
  EXPECT_TRUE(ks.containsKey("next"));
}

TEST(ReadFrames, IntegersTruncateTowardZero) {
  Bytes body{1, 1, 'k', 1};
  BinaryWriterImpl w(adapters());
  // Reading -2.75 under the integer code gives -2, not -3.
  w.writeDouble(-2.75);
  append(body, w.toBytes());
  Keystore ks;
  ASSERT_EQ(FrameHelper::framesFromBytes(rawFrame(body), ks, adapters()), -1);
  EXPECT_TRUE(*ks.get("k") == Value(-2));
}

// A frame that passes its checks but cannot be decoded is an error, not a
// damaged tail.
template <class E>
void expectDecodeError(const Bytes& body, const std::string& message) {
  Keystore ks;
  try {
    // The call must throw. A returned offset would mean the frame was treated as a damaged tail.
    FrameHelper::framesFromBytes(rawFrame(body), ks, adapters());
    FAIL() << "no error for " << message;
  } catch (const E& e) {
    // An empty message only checks the exception's type.
    if (!message.empty()) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(DecodeErrors, HaveTheirOwnMessages) {
  // Key kind byte 2 is neither 0 (integer) nor 1 (text).
  expectDecodeError<NorvError>({2, 0}, "NorvError: Unsupported key type. Frame might be corrupted.");
  expectDecodeError<NorvError>({1, 1, 'k', 13},
                               "NorvError: Cannot read, unknown typeId: 13. Did you forget to register an adapter?");
  // A reference list whose only key has kind byte 5.
  expectDecodeError<NorvError>({1, 1, 'k', 12, 1, 0, 0, 0, 1, 'b', 5, 0},
                               "NorvError: Unsupported key type. Frame might be corrupted.");
  // The length fields ask for more bytes than the body holds: text of 9 with 1 present, a key of 5
  // with 1, and a map of 0xFFFFFFFF entries.
  expectDecodeError<std::range_error>({1, 1, 'k', 4, 9, 0, 0, 0, 'a'}, "Not enough bytes available.");
  expectDecodeError<std::range_error>({1, 5, 'k'}, "Not enough bytes available.");
  expectDecodeError<std::range_error>({1, 1, 'k', 11, 0xFF, 0xFF, 0xFF, 0xFF}, "Not enough bytes available.");
  // The text bytes are not valid UTF-8: first in a value, then in a key.
  expectDecodeError<Utf8DecodeError>({1, 1, 'k', 4, 1, 0, 0, 0, 0xC3}, "");
  expectDecodeError<Utf8DecodeError>({1, 2, 0xED, 0xA0}, "");
  // Text inside a map, as a key and as a value; bad bytes after a run of
  // plain ASCII.
  expectDecodeError<Utf8DecodeError>({1, 1, 'k', 11, 1, 0, 0, 0, 4, 1, 0, 0, 0, 0xFF, 0}, "");
  // The map key is "a", then a value text of length 10 whose tenth byte breaks UTF-8 after nine
  // ASCII letters.
  expectDecodeError<Utf8DecodeError>({1,  1, 'k', 11, 1,   0,   0,   0,   4,   1,   0,   0,   0,   'a', 4,
                                      10, 0, 0,   0,  'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xC3},
                                     "");
  // A 17-byte text of sixteen ASCII letters ending in a lone continuation byte.
  expectDecodeError<Utf8DecodeError>(
      {1, 1, 'k', 4, 17, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x80},
      "");
  // Code 18 with 2^60 ms: beyond 8.64e15.
  Bytes body{1, 1, 'k', 18};
  BinaryWriterImpl w(adapters());
  // 2^60 ms is about 1.15e18, far beyond the 8.64e15 ms the reader accepts. The trailing 1
  // completes the time's bytes.
  w.writeDouble(std::ldexp(1.0, 60));
  append(body, w.toBytes());
  body.push_back(1);
  expectDecodeError<std::range_error>(body, "");
}

// ---- key order ----

TEST(KeyOrder, IntegersFirstThenStringsByUtf16Units) {
  // Integer keys sort before text keys and by number, so 2 comes before 10. "B" (0x42) comes
  // before "b" (0x62).
  std::vector<Key> keys{Key("b"), Key(10), Key("B"), Key(2)};
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<Key>{Key(2), Key(10), Key("B"), Key("b")}));
}

TEST(KeyOrder, SurrogatePairsSortBeforeHighBmpCharacters) {
  // U+FFFD (EF BF BD) is one unit 0xFFFD; U+1F600 is 0xD83D 0xDE00.
  const std::string replacement = "\xEF\xBF\xBD";
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string hangul = "\xEA\xB0\x80";  // U+AC00, below the surrogates
  // The emoji's first UTF-16 unit 0xD83D is below 0xFFFD, so it sorts first, though it comes after
  // U+FFFD by code point and in UTF-8 bytes.
  EXPECT_EQ(compareUtf16(emoji, replacement), std::strong_ordering::less);
  EXPECT_EQ(compareUtf16(replacement, emoji), std::strong_ordering::greater);
  // U+AC00 is one unit, 0xAC00, which is below 0xD83D.
  EXPECT_EQ(compareUtf16(hangul, emoji), std::strong_ordering::less);
  EXPECT_EQ(compareUtf16("a" + emoji, "a" + replacement), std::strong_ordering::less);
  // Comparison goes by code unit, so uppercase "Z" comes before lowercase "a".
  EXPECT_EQ(compareUtf16("Z", "a"), std::strong_ordering::less);
  // A proper prefix sorts before the longer text.
  EXPECT_EQ(compareUtf16("ab", "abc"), std::strong_ordering::less);
  EXPECT_EQ(compareUtf16("", ""), std::strong_ordering::equal);
}

// Many keys at once are put in order by a short form of each key; the order
// must still be that of the keys themselves, also where keys share their first
// bytes, hold a NUL, or hold characters that sort differently in UTF-16.
TEST(KeyOrder, ManyKeysWalkInTheOrderOfTheKeysThemselves) {
  // Each of these sorts differently in UTF-16 than in UTF-8 against the other.
  const std::string fffd = "\xEF\xBF\xBD";       // U+FFFD, one UTF-16 unit
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair
  const std::string arabic = "\xD8\xAD\xD9\x84\xD9\x8A\xD8\xA8";
  // Keys built on this share their first sixteen bytes and differ only after.
  const std::string shared = "01HZX3K9QW8E4TAB";  // sixteen bytes
  // Embedded NULs, one-byte prefixes and Arabic text stretch the comparison beyond plain ASCII.
  std::vector<std::string> texts{
      "",          "a",          "ab",         "abc",        std::string("a\0", 2), std::string("a\0b", 3), "Z",
      shared,      shared + "0", shared + "Z", shared + "a", shared + fffd,         shared + emoji,         arabic,
      arabic + "x"};
  // "0123456789abcde" is 15 bytes, so a multibyte tail straddles the sixteenth byte.
  for (const std::string& head : {std::string("k"), std::string("0123456789abcde"), fffd, emoji}) {
    for (const std::string& tail : {std::string(), fffd, emoji, std::string("~"), std::string("\x7F")}) {
      texts.push_back(head + tail);
      texts.push_back(head + tail + "q");
      texts.push_back(fffd + head + tail);
      texts.push_back(emoji + head + tail);
    }
  }
  std::vector<Key> keys;
  for (const std::string& t : texts) keys.emplace_back(t);
  for (std::int64_t i : {0LL, 1LL, 7LL, 255LL, 256LL, 65536LL, 4294967295LL}) keys.emplace_back(i);
  // The expected order comes from sorting the keys one pair at a time.
  std::sort(keys.begin(), keys.end());
  // Several combinations produce the same text, such as U+FFFD twice reached two ways. Duplicates
  // are removed so the expected list matches what the store holds.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  ASSERT_GE(keys.size(), 64u) << "enough keys to take the sorting path for many keys";

  std::vector<Key> shuffled = keys;
  // A fixed seed gives a reproducible insertion order unlike the sorted one.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  Keystore ks;
  for (const Key& k : shuffled) ks.insert(Frame::put(k, Value(1)), false);
  // The store's key walk must equal the pairwise-sorted list.
  EXPECT_EQ(ks.getKeys(), keys);
}

}  // namespace
}  // namespace norv
