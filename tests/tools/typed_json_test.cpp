// The typed JSON form: every kind of value prints as documented and reads
// back as the same kind and value; malformed input is refused with a message
// that says where.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "json.h"
#include "typed_json.h"

using namespace norv;
using tvbox::parseTypedJson;
using tvbox::toTypedJson;

namespace {

// One row of the round-trip table: a name that becomes the gtest parameter name, the value to
// print, and the exact text it must print as. The same text must read back into an equal value of
// the same kind.
struct RoundTripCase {
  const char* name;
  Value value;
  std::string text;
};

// Mixes string, integer, floating and null keys, and nests a map whose keys go in as "b" then "a".
// The expected text can then show that printing keeps insertion order rather than sorting, and
// keeps each key's kind: 7 stays {"int": 7} and 1.5 stays {"double": 1.5}.
Map productLike() {
  Map m;
  m.set("name", "Milk 1L");
  m.set("price", 5.0);
  m.set("stock", 12);
  m.set(Value(7), Value(true));       // integer key
  m.set(Value(1.5), Value());         // floating key, null value
  m.set(Value(), Value("null key"));  // null key
  Map inner;
  inner.set("b", 1);
  inner.set("a", 2);
  m.set("inner", inner);
  return m;
}

// The expected texts fix the format. Null is bare, and every other value is a one-member object
// naming its kind. Doubles always show a point or an exponent (5.0, 1e+300), so they never look
// like ints. Infinities and NaN are strings, since JSON has no literal for them. Maps are arrays
// of [key, value] pairs. 9007199254740993 is 2^53 + 1, which no double holds exactly, so it is
// kept as an integer in both int and ints.
std::vector<RoundTripCase> roundTripCases() {
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"Null", Value(), "null"},
      {"Int", Value(5), R"({"int": 5})"},
      {"IntNegative", Value(std::int64_t{-42}), R"({"int": -42})"},
      {"IntMin", Value(std::numeric_limits<std::int64_t>::min()), R"({"int": -9223372036854775808})"},
      {"IntMax", Value(std::numeric_limits<std::int64_t>::max()), R"({"int": 9223372036854775807})"},
      {"IntAbove2Pow53", Value(std::int64_t{9007199254740993}), R"({"int": 9007199254740993})"},
      {"DoubleWhole", Value(5.0), R"({"double": 5.0})"},
      {"DoubleFraction", Value(0.1), R"({"double": 0.1})"},
      {"DoubleNegativeZero", Value(-0.0), R"({"double": -0.0})"},
      {"DoubleLarge", Value(1e300), R"({"double": 1e+300})"},
      {"DoubleSmallest", Value(std::numeric_limits<double>::denorm_min()), R"({"double": 5e-324})"},
      {"DoubleMax", Value(std::numeric_limits<double>::max()), R"({"double": 1.7976931348623157e+308})"},
      {"DoubleInfinity", Value(inf), R"({"double": "Infinity"})"},
      {"DoubleMinusInfinity", Value(-inf), R"({"double": "-Infinity"})"},
      {"BoolTrue", Value(true), R"({"bool": true})"},
      {"BoolFalse", Value(false), R"({"bool": false})"},
      {"StringEmpty", Value(""), R"({"str": ""})"},
      {"StringEscapes", Value(std::string("q\"b\\n\nt\tc\x01\x7f/")), R"({"str": "q\"b\\n\nt\tc\u0001\u007f/"})"},
      {"StringUnicode", Value("د.إ é € 😀"), R"({"str": "د.إ é € 😀"})"},
      {"BytesEmpty", Value(Bytes{}), R"({"bytes": []})"},
      {"Bytes", Value(Bytes{0, 1, 255}), R"({"bytes": [0, 1, 255]})"},
      {"IntsEmpty", Value(IntList{}), R"({"ints": []})"},
      {"Ints", Value(IntList{1, -2, 9007199254740993}), R"({"ints": [1, -2, 9007199254740993]})"},
      {"DoublesEmpty", Value(DoubleList{}), R"({"doubles": []})"},
      {"Doubles", Value(DoubleList{1.5, 5.0, -inf}), R"({"doubles": [1.5, 5.0, "-Infinity"]})"},
      {"BoolsEmpty", Value(BoolList{}), R"({"bools": []})"},
      {"Bools", Value(BoolList{true, false, true}), R"({"bools": [true, false, true]})"},
      {"StringsEmpty", Value(StringList{}), R"({"strs": []})"},
      {"Strings", Value(StringList{"a", "", "ü"}), R"({"strs": ["a", "", "ü"]})"},
      {"ListEmpty", Value(List{}), R"({"list": []})"},
      {"ListMixed", Value(List{Value(1), Value(1.0), Value("1"), Value(), Value(List{}), Value(IntList{2})}),
       R"({"list": [{"int": 1}, {"double": 1.0}, {"str": "1"}, null, {"list": []}, {"ints": [2]}]})"},
      {"ListOfWholeNumbersStaysGeneral", Value(List{Value(1), Value(2)}), R"({"list": [{"int": 1}, {"int": 2}]})"},
      {"MapEmpty", Value(Map{}), R"({"map": []})"},
      {"MapKeepsOrderAndKeyKinds", Value(productLike()),
       R"({"map": [[{"str": "name"}, {"str": "Milk 1L"}], [{"str": "price"}, {"double": 5.0}], )"
       R"([{"str": "stock"}, {"int": 12}], [{"int": 7}, {"bool": true}], [{"double": 1.5}, null], )"
       R"([null, {"str": "null key"}], [{"str": "inner"}, {"map": [[{"str": "b"}, {"int": 1}], )"
       R"([{"str": "a"}, {"int": 2}]]}]]})"},
      {"DateTimeUtc", Value(DateTime{1700000000123000, true, false}),
       R"({"datetime": {"us": 1700000000123000, "utc": true}})"},
      {"DateTimeLocal", Value(DateTime{-1000, false, false}), R"({"datetime": {"us": -1000, "utc": false}})"},
      {"DateTimeWithoutZone", Value(DateTime{86400000000, false, true}),
       R"({"datetime": {"us": 86400000000, "utc": false, "nozone": true}})"},
      {"BigInt", Value(BigInt{"-123456789012345678901234567890"}), R"({"bigint": "-123456789012345678901234567890"})"},
      {"RefsEmpty", Value(NorvList{"", {}}), R"({"refs": {"box": "", "keys": []}})"},
      {"Refs", Value(NorvList{"bproducts", {Key("a"), Key(7), Key("")}}),
       R"({"refs": {"box": "bproducts", "keys": ["a", 7, ""]}})"},
  };
}

// Lets gtest show a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class TypedJsonRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Four checks in order: the print matches the documented text; parsing that text gives the same
// kind, so 5 and 5.0 or an empty ints and an empty list are not confused; the value compares
// equal; and the reprint is identical.
TEST_P(TypedJsonRoundTrip, PrintsTheDocumentedTextAndReadsItBack) {
  const auto& c = GetParam();
  EXPECT_EQ(toTypedJson(c.value), c.text);
  const Value back = parseTypedJson(c.text);
  EXPECT_EQ(back.kind(), c.value.kind());
  EXPECT_EQ(back, c.value);
  // Printing again is byte for byte the same (this also checks the sign of
  // zero, which == cannot see).
  EXPECT_EQ(toTypedJson(back), c.text);
}

// The third argument names each instance after the case, so the names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllKinds, TypedJsonRoundTrip, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// NaN is checked with std::isnan rather than by comparing values. It is checked both as a single
// double and as an element of a doubles list next to a plain number.
TEST(TypedJson, NaNReadsBackAsNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(toTypedJson(Value(nan)), R"({"double": "NaN"})");
  const Value v = parseTypedJson(R"({"double": "NaN"})");
  ASSERT_TRUE(v.is<double>());
  EXPECT_TRUE(std::isnan(v.as<double>()));
  const Value l = parseTypedJson(R"({"doubles": ["NaN", 2.5]})");
  ASSERT_TRUE(l.is<DoubleList>());
  ASSERT_EQ(l.as<DoubleList>().size(), 2u);
  EXPECT_TRUE(std::isnan(l.as<DoubleList>()[0]));
  EXPECT_EQ(l.as<DoubleList>()[1], 2.5);
}

// All 21 pairs of the seven parsed kinds must differ, so an empty array alone never decides the
// kind; the member name does.
TEST(TypedJson, EmptyListsOfEachKindStayApart) {
  const char* texts[] = {R"({"bytes": []})", R"({"ints": []})", R"({"doubles": []})", R"({"bools": []})",
                         R"({"strs": []})",  R"({"list": []})", R"({"map": []})"};
  std::vector<Kind> kinds;
  for (const char* t : texts) kinds.push_back(parseTypedJson(t).kind());
  for (std::size_t i = 0; i < kinds.size(); ++i)
    for (std::size_t j = i + 1; j < kinds.size(); ++j) EXPECT_NE(kinds[i], kinds[j]) << texts[i] << " vs " << texts[j];
}

TEST(TypedJson, AcceptsAnyJsonSpellingOfTheSameValue) {
  EXPECT_EQ(parseTypedJson(" {\n\t\"double\" : 5 } "), Value(5.0));
  EXPECT_EQ(parseTypedJson(R"({"double": 2.5E2})"), Value(250.0));
  EXPECT_EQ(parseTypedJson(R"({"doubles": [1, -0, 1e-2]})"), Value(DoubleList{1.0, 0.0, 0.01}));
  EXPECT_EQ(parseTypedJson(R"({"str": "\u00e9\ud83d\ude00\/"})"), Value("é😀/"));
  EXPECT_EQ(parseTypedJson(R"({"datetime": {"utc": true, "us": 5}})"), Value(DateTime{5, true, false}));
  EXPECT_EQ(parseTypedJson(R"({"datetime": {"us": 5, "utc": false, "nozone": false}})"),
            Value(DateTime{5, false, false}));
}

// "a" appears at positions 0 and 2. The result has two entries, with "a" still first but holding
// 3, the value of its later occurrence.
TEST(TypedJson, MapKeyGivenTwiceKeepsItsFirstPlaceAndLastValue) {
  const Value v = parseTypedJson(
      R"({"map": [[{"str": "a"}, {"int": 1}], [{"str": "b"}, {"int": 2}], [{"str": "a"}, {"int": 3}]]})");
  const Map& m = v.as<Map>();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.keyAt(0), Value("a"));
  EXPECT_EQ(m.valueAt(0), Value(3));
  EXPECT_EQ(m.keyAt(1), Value("b"));
  EXPECT_EQ(m.valueAt(1), Value(2));
}

TEST(TypedJson, BigIntegerKeysAreOneKeyPerNumberWhateverTheirLeadingZeros) {
  // "007", "7" and "-0", "0" name the same numbers: each pair is one key,
  // printed in canonical form, keeping its first place and its last value.
  const Value v = parseTypedJson(
      R"({"map": [[{"bigint": "7"}, {"int": 1}], [{"bigint": "-0"}, {"int": 2}], )"
      R"([{"bigint": "007"}, {"int": 3}], [{"bigint": "0"}, {"int": 4}], [{"bigint": "-007"}, {"int": 5}]]})");
  // The five entries become three. "7" and "007" give key 7 with value 3 in the first place, and
  // "-0" and "0" give key 0 with value 4 in the second place. "-007" is a separate key, -7, with
  // value 5.
  EXPECT_EQ(toTypedJson(v), R"({"map": [[{"bigint": "7"}, {"int": 3}], [{"bigint": "0"}, {"int": 4}], )"
                            R"([{"bigint": "-7"}, {"int": 5}]]})");
  EXPECT_EQ(parseTypedJson(R"({"bigint": "-000120"})"), Value(BigInt{"-120"}));
  EXPECT_EQ(toTypedJson(parseTypedJson(R"({"bigint": "-000120"})")), R"({"bigint": "-120"})");
}

// appendKeyJson writes a string key as an escaped JSON string and an integer key as a bare number,
// up to 4294967295, the largest 32-bit unsigned value. keyFromJson takes a JSON string or integer
// and throws TypedJsonError for a fraction or a boolean. entryLine wraps a key and its typed value
// in one {"key", "value"} object.
TEST(TypedJson, KeysAreStringsOrIntegers) {
  std::string out;
  tvbox::appendKeyJson(out, Key("a\"b"));
  out += ' ';
  tvbox::appendKeyJson(out, Key(4294967295u));
  EXPECT_EQ(out, R"("a\"b" 4294967295)");
  EXPECT_EQ(tvbox::keyFromJson(tvbox::parseJson(R"("10")")), Key("10"));
  EXPECT_EQ(tvbox::keyFromJson(tvbox::parseJson("10")), Key(10));
  EXPECT_THROW(tvbox::keyFromJson(tvbox::parseJson("1.5")), tvbox::TypedJsonError);
  EXPECT_THROW(tvbox::keyFromJson(tvbox::parseJson("true")), tvbox::TypedJsonError);
  EXPECT_EQ(tvbox::entryLine(Key("k"), Value(1)), R"({"key": "k", "value": {"int": 1}})");
}

// Every finite double prints as text that reads back to the same bits.
TEST(TypedJson, DoublesRoundTripBitForBit) {
  // Random 64-bit patterns reinterpreted as doubles reach every exponent and the subnormals, not
  // just values near 1. The fixed seed makes any failure repeat. Patterns with an all-ones
  // exponent are infinities or NaN and are skipped.
  std::mt19937_64 rng(20261215);
  for (int i = 0; i < 20000; ++i) {
    const double d = std::bit_cast<double>(rng());
    if (!std::isfinite(d)) continue;
    const std::string text = tvbox::formatDouble(d);
    const Value back = parseTypedJson(R"({"double": )" + text + "}");
    ASSERT_TRUE(back.is<double>()) << text;
    // Comparing bit patterns also catches a lost sign of zero, which == treats as equal.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back.as<double>()), std::bit_cast<std::uint64_t>(d)) << text;
  }
}

// One refused input and a fragment that the thrown message must contain. This pins where the error
// is reported, not only that an error is thrown.
struct BadCase {
  const char* name;
  std::string text;
  std::string messagePart;  // must appear in what()
};

// The fragments show how locations are reported. Typed errors give a path that starts at value,
// adds the kind name (value.datetime.us) and then [i] for each array position, so a bad map value
// in entry 0 is value.map[0][1].int. Plain JSON errors give an offset, as with the empty text at
// offset 0. A bare 5 is refused because its kind cannot be told.
std::vector<BadCase> badCases() {
  // 400 nested list openings with no closing brackets. The expected message is "nested too
  // deeply", not "not closed", so the depth limit must stop parsing before the end of the text.
  std::string deep;
  for (int i = 0; i < 400; ++i) deep += R"({"list": [)";
  return {
      {"Empty", "", "offset 0"},
      {"NotJson", "{int: 5}", "member name"},
      {"TrailingText", R"({"int": 5} x)", "after the JSON value"},
      {"UnclosedObject", R"({"int": 5)", "not closed"},
      {"LeadingZero", R"({"int": 05})", "may not start with 0"},
      {"BareNumberIsAmbiguous", "5", "one member naming its kind"},
      {"BareString", R"("a")", "one member naming its kind"},
      {"EmptyObject", "{}", "one member naming its kind"},
      {"TwoKinds", R"({"int": 5, "str": "a"})", "one member naming its kind"},
      {"DuplicateMember", R"({"int": 1, "int": 2})", "appears twice"},
      {"UnknownKind", R"({"float": 5.0})", "unknown kind \"float\""},
      {"IntWithFraction", R"({"int": 5.0})", "value.int: an integer number is expected"},
      {"IntWithExponent", R"({"int": 1e3})", "an integer number is expected"},
      {"IntAsString", R"({"int": "5"})", "an integer number is expected, found a string"},
      {"IntTooLarge", R"({"int": 9223372036854775808})", "outside the 64-bit integer range"},
      {"DoubleOutOfRange", R"({"double": 1e400})", "outside the range of a double"},
      {"DoubleBadName", R"({"double": "nan"})", "\"NaN\""},
      {"BoolAsNumber", R"({"bool": 1})", "true or false is expected"},
      {"StrAsNumber", R"({"str": 1})", "a string is expected"},
      {"ByteTooLarge", R"({"bytes": [1, 256]})", "value.bytes[1]: a byte is 0 to 255"},
      {"ByteNegative", R"({"bytes": [-1]})", "a byte is 0 to 255"},
      {"IntsWithFraction", R"({"ints": [1, 2.5]})", "value.ints[1]"},
      {"BoolsWithNull", R"({"bools": [true, null]})", "value.bools[1]"},
      {"StrsWithNumber", R"({"strs": ["a", 1]})", "value.strs[1]"},
      {"ListNotArray", R"({"list": {"int": 1}})", "an array is expected"},
      {"ListElementUntyped", R"({"list": [{"int": 1}, 2]})", "value.list[1]"},
      {"MapEntryNotPair", R"({"map": [[{"str": "a"}]]})", "value.map[0]: a map entry is a pair"},
      {"MapEntryNotArray", R"({"map": [{"str": "a"}]})", "value.map[0]: an array is expected"},
      {"MapValueBad", R"({"map": [[{"str": "a"}, {"int": 1.5}]]})", "value.map[0][1].int"},
      {"DateTimeWithoutUtc", R"({"datetime": {"us": 1}})", "\"utc\""},
      {"DateTimeWithoutUs", R"({"datetime": {"utc": true}})", "\"us\""},
      {"DateTimeExtraMember", R"({"datetime": {"us": 1, "utc": true, "tz": "Z"}})", "unknown member \"tz\""},
      {"DateTimeNoZoneButUtc", R"({"datetime": {"us": 1, "utc": true, "nozone": true}})", "never UTC"},
      {"DateTimeFractionalUs", R"({"datetime": {"us": 1.5, "utc": true}})", "value.datetime.us"},
      {"BigIntNotDigits", R"({"bigint": "12a"})", "decimal digits"},
      {"BigIntEmpty", R"({"bigint": ""})", "decimal digits"},
      {"BigIntOnlyMinus", R"({"bigint": "-"})", "decimal digits"},
      {"BigIntAsNumber", R"({"bigint": 12})", "a string is expected"},
      {"RefsWithoutKeys", R"({"refs": {"box": "b"}})", "\"keys\" is missing"},
      {"RefsBadKey", R"({"refs": {"box": "b", "keys": ["a", 1.5]}})", "value.refs.keys[1]"},
      {"LoneHighSurrogate", R"({"str": "\ud800"})", "surrogate"},
      {"LoneLowSurrogate", R"({"str": "\udc00x"})", "surrogate"},
      {"InvalidUtf8", "{\"str\": \"\xff\"}", "not valid UTF-8"},
      {"OverlongUtf8", "{\"str\": \"\xc0\xaf\"}", "not valid UTF-8"},
      {"RawControlCharacter", "{\"str\": \"a\nb\"}", "must be escaped"},
      {"UnknownEscape", R"({"str": "\x41"})", "unknown escape"},
      {"NestedTooDeeply", deep, "nested too deeply"},
  };
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class TypedJsonRefuses : public ::testing::TestWithParam<BadCase> {};

// Either error type counts as a refusal: JsonError for text that is not JSON, TypedJsonError for
// JSON that is not a typed value. If parsing succeeds instead, the failure shows what was read.
TEST_P(TypedJsonRefuses, WithAMessageThatSaysWhere) {
  const auto& c = GetParam();
  try {
    const Value v = parseTypedJson(c.text);
    ADD_FAILURE() << "accepted, read as " << toTypedJson(v);
  } catch (const tvbox::JsonError& e) {
    EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
  } catch (const tvbox::TypedJsonError& e) {
    EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(BadInput, TypedJsonRefuses, ::testing::ValuesIn(badCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonText, InvalidUtf8IsPrintedAsReplacementCharacter) {
  std::string out;
  // The literal is split so the hex escape \xff ends there; otherwise the b would be read as a
  // further hex digit.
  tvbox::appendJsonString(out, std::string("a\xff"
                                           "b"));
  // Printing does not refuse invalid UTF-8. The bad byte is replaced and the a and b around it are
  // kept; the literal is split for the same hex-escape reason.
  EXPECT_EQ(out,
            "\"a\xEF\xBF\xBD"
            "b\"");
  EXPECT_TRUE(tvbox::isValidUtf8("é😀"));
  EXPECT_FALSE(tvbox::isValidUtf8("\xed\xa0\x80"));      // an encoded surrogate
  EXPECT_FALSE(tvbox::isValidUtf8("\xf4\x90\x80\x80"));  // above U+10FFFF
}

}  // namespace
