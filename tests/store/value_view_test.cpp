// Reading stored values in place, and the walk that hands records out as the
// box holds them.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/norv.h"
#include "store/value_view.h"
#include "test_util.h"

namespace norv {
namespace {

using test::adapters;
using test::encodeValue;

ValueView viewOf(const Bytes& b) { return ValueView(b.data(), b.size()); }

// An integer whose stored float64 is d.
Bytes storedInteger(double d) {
  Bytes b{typecode::kInt};
  test::append(b, test::le64(d));
  return b;
}

Map sampleMap() {
  Map inner;
  inner.set("k", StringList{"a", "", "ü"});
  Map m;
  m.set("text", "Lait entier 1 L");
  m.set("int", 12);
  m.set("double", 2.5);
  m.set("bool", true);
  m.set("null", Value());
  m.set(7, "integer key");
  m.set("lists", List{Value(Bytes{1, 2}), Value(IntList{1, -2}), Value(DoubleList{0.5}), Value(BoolList{true, false}),
                      Value(NorvList{"products", {Key(3), Key("p-1")}}), Value(inner)});
  return m;
}

TEST(ValueView, ReadsEachKindAsADecodeDoes) {
  const Bytes text = encodeValue(Value("Café"));
  EXPECT_EQ(viewOf(text).text(), std::optional<std::string_view>("Café"));
  EXPECT_FALSE(viewOf(text).number());
  EXPECT_FALSE(viewOf(text).boolean());

  const Bytes flag = encodeValue(Value(false));
  EXPECT_EQ(viewOf(flag).boolean(), std::optional<bool>(false));
  EXPECT_FALSE(viewOf(flag).integer());

  const Bytes d = encodeValue(Value(-0.75));
  EXPECT_EQ(viewOf(d).number(), std::optional<double>(-0.75));
  EXPECT_FALSE(viewOf(d).integer());  // a float64 is no integer

  const Bytes nul = encodeValue(Value());
  EXPECT_TRUE(viewOf(nul).isNull());
  EXPECT_FALSE(viewOf(nul).text());
  EXPECT_TRUE(ValueView().isNull());
  EXPECT_FALSE(ValueView().encodedSize());

  // Integers are float64 on disk, truncated toward zero and held to the
  // int64 range as the reader does; a number of either kind reads as double.
  for (double stored : {2.9, -2.9, 1e300, -1e300, 0.0, 9007199254740993.0}) {
    const Bytes b = storedInteger(stored);
    BinaryReaderImpl r(b.data(), b.size(), adapters());
    const std::int64_t expected = r.read().as<std::int64_t>();
    EXPECT_EQ(viewOf(b).integer(), std::optional<std::int64_t>(expected)) << stored;
    EXPECT_EQ(viewOf(b).number(), std::optional<double>(static_cast<double>(expected))) << stored;
  }
  const Bytes nan = storedInteger(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(viewOf(nan).integer());  // a read refuses it
}

TEST(ValueView, SizeOfEveryKindIsWhatTheWriterWrote) {
  const std::vector<Value> values = {Value(),
                                     Value(5),
                                     Value(1.5),
                                     Value(true),
                                     Value("x"),
                                     Value(Bytes{9}),
                                     Value(IntList{}),
                                     Value(StringList{"ab", "c"}),
                                     Value(NorvList{"b", {Key(1), Key("k")}}),
                                     Value(sampleMap()),
                                     Value(List{Value(sampleMap()), Value()})};
  for (const Value& v : values) {
    Bytes b = encodeValue(v);
    const std::size_t n = b.size();
    b.push_back(0xEE);  // bytes past the value are not its own
    EXPECT_EQ(viewOf(b).encodedSize(), std::optional<std::size_t>(n)) << kindName(v.kind());
    // Cut short anywhere, the view cannot tell the size and reads nothing.
    for (std::size_t cut = 0; cut < n; ++cut) {
      const ValueView v2(b.data(), cut);
      EXPECT_FALSE(v2.encodedSize()) << kindName(v.kind()) << " cut at " << cut;
      EXPECT_FALSE(v2.forEachEntry([](const ValueView&, const ValueView&) { return true; }) && v.kind() == Kind::Map &&
                   cut > 0)
          << cut;
    }
  }
  // Kinds written by adapters are left to the full read.
  EXPECT_FALSE(viewOf(encodeValue(Value(BigInt{"7"}))).encodedSize());
  EXPECT_FALSE(viewOf(encodeValue(Value(List{Value(BigInt{"7"})}))).encodedSize());
  EXPECT_FALSE(
      viewOf(encodeValue(Value(List{Value(BigInt{"7"})}))).forEachElement([](const ValueView&) { return true; }));
}

TEST(ValueView, MapEntriesInOrderWithTheirValues) {
  const Bytes b = encodeValue(Value(sampleMap()));
  std::vector<std::string> keys;
  int lists = 0;
  const bool read = viewOf(b).forEachEntry([&](const ValueView& k, const ValueView& v) {
    keys.push_back(k.text() ? std::string(*k.text()) : "#" + std::to_string(*k.integer()));
    if (k.text() == "text") {
      EXPECT_EQ(v.text(), std::optional<std::string_view>("Lait entier 1 L"));
    }
    if (k.text() == "int") {
      EXPECT_EQ(v.integer(), std::optional<std::int64_t>(12));
    }
    if (k.text() == "lists") {
      EXPECT_TRUE(v.forEachElement([&](const ValueView&) {
        ++lists;
        return true;
      }));
    }
    return true;
  });
  EXPECT_TRUE(read);
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "int", "double", "bool", "null", "#7", "lists"}));
  EXPECT_EQ(lists, 6);
  // Stopping early; a list is no map and a map no list.
  int seen = 0;
  EXPECT_TRUE(viewOf(b).forEachEntry([&](const ValueView&, const ValueView&) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
  EXPECT_FALSE(viewOf(b).forEachElement([](const ValueView&) { return true; }));
  EXPECT_FALSE(
      viewOf(encodeValue(Value(List{}))).forEachEntry([](const ValueView&, const ValueView&) { return true; }));
}

TEST(ValueView, WalkHandsOutRecordsAsTheBoxHoldsThem) {
  test::Harness h;
  auto box = h.open("walk");
  box->put(Key(3), Value(sampleMap()));
  box->put(Key("b"), Value("two"));
  box->put(Key("a"), Value());
  box->put(Key("c"), Value(BigInt{"123"}));
  h.wait(box->deleteKey(Key("b")));
  // Read back from the file, as after a restart.
  box.reset();
  h.reset();
  box = h.open("walk");

  std::vector<std::pair<Key, Value>> walked;
  box->forEachStoredAfter(nullptr, [&](const Key& k, const StoredValue& s) {
    walked.emplace_back(k, s.decode());
    EXPECT_EQ(s.view().encodedSize().has_value(), k != Key("c")) << (k.isInt() ? "3" : k.asString());
    return true;
  });
  std::vector<std::pair<Key, Value>> expected;
  box->forEach([&](const Key& k, const Value& v) { expected.emplace_back(k, v); });
  EXPECT_EQ(walked, expected);
  ASSERT_EQ(walked.size(), 3u);

  // From after a key, absent or present, and stopping when asked.
  std::vector<Key> after;
  const Key from("a0");
  box->forEachStoredAfter(&from, [&](const Key& k, const StoredValue&) {
    after.push_back(k);
    return true;
  });
  EXPECT_EQ(after, (std::vector<Key>{Key("c")}));
  int calls = 0;
  box->forEachStoredAfter(nullptr, [&](const Key&, const StoredValue&) { return ++calls < 1; });
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace norv
