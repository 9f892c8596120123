/*
 * Converts norv::Value to and from typed JSON, in which each non-null value is an object with one
 * member that names its kind, such as {"int": 5}. appendTypedJson visits the value's variant and
 * recurses into lists and maps. fromTypedJson dispatches on the member name to read helpers, which
 * build a path such as where.list[2].int and throw TypedJsonError with it. Integers go from the
 * literal text straight into int64, and doubles spell NaN and the infinities as strings. entryLine
 * joins a key and a value into one output line.
 */
#include "typed_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace tvbox {

namespace {

// Merges several lambdas into one visitor for std::visit; the deduction guide lets Overloaded{...}
// be written without template arguments.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Messages take the form "path: problem".
[[noreturn]] void bad(const std::string& where, const std::string& what) { throw TypedJsonError(where + ": " + what); }

void appendInt(std::string& out, std::int64_t i) {
  // 24 bytes holds the 20 characters of the most negative int64.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

// JSON numbers cannot hold NaN or the infinities, so they are written as the strings that
// readDouble maps back.
void appendDouble(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "\"NaN\"";
  } else if (std::isinf(d)) {
    out += d < 0 ? "\"-Infinity\"" : "\"Infinity\"";
  } else {
    out += formatDouble(d);
  }
}

// Items are separated by ", ", and an empty container gives "[]".
template <class T, class F>
void appendArray(std::string& out, const T& items, F&& each) {
  out += '[';
  bool first = true;
  for (const auto& x : items) {
    if (!first) out += ", ";
    first = false;
    each(x);
  }
  out += ']';
}

// A fraction or exponent is refused even when the value is whole, as in 5.0. from_chars reads the
// text directly, so 9007199254740993 stays exact and 9223372036854775808 is reported as out of
// range.
std::int64_t readInt(const Json& j, const std::string& where) {
  if (!j.isIntegerLiteral())
    bad(where, "an integer number is expected, found " +
                   (j.isNumber() ? "\"" + j.text + "\"" : std::string(describe(j.type))));
  std::int64_t v = 0;
  const char* b = j.text.data();
  const char* e = b + j.text.size();
  const auto r = std::from_chars(b, e, v);
  if (r.ec == std::errc::result_out_of_range) bad(where, j.text + " is outside the 64-bit integer range");
  if (r.ec != std::errc() || r.ptr != e) bad(where, "cannot read the integer " + j.text);
  return v;
}

// An integer literal is accepted too, so 5 reads as 5.0. A literal such as 1e400 is reported as
// out of range.
double readDouble(const Json& j, const std::string& where) {
  if (j.isString()) {
    if (j.text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (j.text == "Infinity") return std::numeric_limits<double>::infinity();
    if (j.text == "-Infinity") return -std::numeric_limits<double>::infinity();
    bad(where, "a number or one of \"NaN\", \"Infinity\", \"-Infinity\" is expected, found \"" + j.text + "\"");
  }
  if (!j.isNumber()) bad(where, std::string("a number is expected, found ") + describe(j.type));
  double d = 0;
  const char* b = j.text.data();
  const char* e = b + j.text.size();
  const auto r = std::from_chars(b, e, d);
  if (r.ec == std::errc::result_out_of_range) bad(where, j.text + " is outside the range of a double");
  if (r.ec != std::errc() || r.ptr != e) bad(where, "cannot read the number " + j.text);
  return d;
}

bool readBool(const Json& j, const std::string& where) {
  if (!j.isBool()) bad(where, std::string("true or false is expected, found ") + describe(j.type));
  return j.boolean;
}

const std::string& readString(const Json& j, const std::string& where) {
  if (!j.isString()) bad(where, std::string("a string is expected, found ") + describe(j.type));
  return j.text;
}

const std::vector<Json>& readArray(const Json& j, const std::string& where) {
  if (!j.isArray()) bad(where, std::string("an array is expected, found ") + describe(j.type));
  return j.items;
}

// For example, "x.ints" and 2 give "x.ints[2]".
std::string at(const std::string& where, std::size_t i) { return where + "[" + std::to_string(i) + "]"; }

// Each element is read by the callable, which gets both the element and its indexed path; the
// first failure throws.
template <class T, class F>
std::vector<T> readList(const Json& j, const std::string& where, F&& element) {
  const auto& items = readArray(j, where);
  std::vector<T> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) out.push_back(element(items[i], at(where, i)));
  return out;
}

// Duplicate member names never get here, because parseJson already refuses them.
norv::DateTime readDateTime(const Json& j, const std::string& where) {
  if (!j.isObject())
    bad(where, std::string("an object {\"us\": ..., \"utc\": ...} is expected, found ") + describe(j.type));
  const Json* us = nullptr;
  const Json* utc = nullptr;
  const Json* nozone = nullptr;
  for (const auto& [name, v] : j.members) {
    if (name == "us") us = &v;
    else if (name == "utc") utc = &v;
    else if (name == "nozone") nozone = &v;
    else bad(where, "unknown member \"" + name + "\" (a date-time has \"us\", \"utc\" and optionally \"nozone\")");
  }
  if (!us) bad(where, "member \"us\" (microseconds since 1970-01-01T00:00:00Z) is missing");
  if (!utc) bad(where, "member \"utc\" (true or false) is missing");
  norv::DateTime dt;
  dt.microsecondsSinceEpoch = readInt(*us, where + ".us");
  dt.isUtc = readBool(*utc, where + ".utc");
  dt.withoutZone = nozone ? readBool(*nozone, where + ".nozone") : false;
  // A date-time with nozone set must have utc false; nozone defaults to false when it is absent.
  if (dt.withoutZone && dt.isUtc) bad(where, "a date-time without zone is never UTC (\"nozone\" needs \"utc\": false)");
  return dt;
}

norv::BigInt readBigInt(const Json& j, const std::string& where) {
  const std::string& s = readString(j, where);
  // The index skips one leading '-'. Requiring at least one character after it refuses "" and "-".
  // Leading zeros such as "007" pass and are kept as given, while "+5" fails.
  const std::size_t digits = (!s.empty() && s[0] == '-') ? 1 : 0;
  bool ok = s.size() > digits;
  for (std::size_t i = digits; ok && i < s.size(); ++i) ok = s[i] >= '0' && s[i] <= '9';
  if (!ok) bad(where, "a big integer is decimal digits with an optional leading \"-\", found \"" + s + "\"");
  return norv::BigInt{s};
}

// Each key is read by keyFromJson, so a key may be a string or an integer literal.
norv::NorvList readRefs(const Json& j, const std::string& where) {
  if (!j.isObject())
    bad(where, std::string("an object {\"box\": ..., \"keys\": [...]} is expected, found ") + describe(j.type));
  const Json* box = nullptr;
  const Json* keys = nullptr;
  for (const auto& [name, v] : j.members) {
    if (name == "box") box = &v;
    else if (name == "keys") keys = &v;
    else bad(where, "unknown member \"" + name + "\" (a reference list has \"box\" and \"keys\")");
  }
  if (!box) bad(where, "member \"box\" is missing");
  if (!keys) bad(where, "member \"keys\" is missing");
  norv::NorvList l;
  l.boxName = readString(*box, where + ".box");
  l.keys = readList<norv::Key>(*keys, where + ".keys",
                               [](const Json& k, const std::string& w) { return keyFromJson(k, w); });
  return l;
}

}  // namespace

// to_chars gives the shortest text that reads back to the same double. Where that text has no '.'
// or 'e', ".0" is added: 5.0 gives "5", which becomes "5.0", while 1e+100 stays as it is.
std::string formatDouble(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Integer keys are written as bare numbers and string keys as JSON strings, which are the two
// forms keyFromJson accepts.
void appendKeyJson(std::string& out, const norv::Key& k) {
  if (k.isInt()) appendInt(out, k.asInt());
  else appendJsonString(out, k.asString());
}

// Each kind name written here is one that fromTypedJson accepts and reads back to the same
// alternative.
void appendTypedJson(std::string& out, const norv::Value& v) {
  std::visit(Overloaded{
                 [&](const std::monostate&) { out += "null"; },
                 [&](const std::int64_t& i) {
                   out += "{\"int\": ";
                   appendInt(out, i);
                   out += '}';
                 },
                 [&](const double& d) {
                   out += "{\"double\": ";
                   appendDouble(out, d);
                   out += '}';
                 },
                 [&](const bool& b) { out += b ? "{\"bool\": true}" : "{\"bool\": false}"; },
                 [&](const std::string& s) {
                   out += "{\"str\": ";
                   appendJsonString(out, s);
                   out += '}';
                 },
                 [&](const norv::Bytes& l) {
                   out += "{\"bytes\": ";
                   appendArray(out, l, [&](std::uint8_t x) { appendInt(out, x); });
                   out += '}';
                 },
                 [&](const norv::IntList& l) {
                   out += "{\"ints\": ";
                   appendArray(out, l, [&](std::int64_t x) { appendInt(out, x); });
                   out += '}';
                 },
                 [&](const norv::DoubleList& l) {
                   out += "{\"doubles\": ";
                   appendArray(out, l, [&](double x) { appendDouble(out, x); });
                   out += '}';
                 },
                 [&](const norv::BoolList& l) {
                   out += "{\"bools\": ";
                   appendArray(out, l, [&](bool x) { out += x ? "true" : "false"; });
                   out += '}';
                 },
                 [&](const norv::StringList& l) {
                   out += "{\"strs\": ";
                   appendArray(out, l, [&](const std::string& x) { appendJsonString(out, x); });
                   out += '}';
                 },
                 [&](const norv::List& l) {
                   out += "{\"list\": ";
                   appendArray(out, l, [&](const norv::Value& x) { appendTypedJson(out, x); });
                   out += '}';
                 },
                 [&](const norv::Map& m) {
                   // A map is written as an array of [key, value] pairs, in index order, because
                   // its keys are typed values that a JSON object's string names could not hold.
                   out += "{\"map\": [";
                   for (std::size_t i = 0; i < m.size(); ++i) {
                     if (i) out += ", ";
                     out += '[';
                     appendTypedJson(out, m.keyAt(i));
                     out += ", ";
                     appendTypedJson(out, m.valueAt(i));
                     out += ']';
                   }
                   out += "]}";
                 },
                 [&](const norv::NorvList& l) {
                   out += "{\"refs\": {\"box\": ";
                   appendJsonString(out, l.boxName);
                   out += ", \"keys\": ";
                   appendArray(out, l.keys, [&](const norv::Key& k) { appendKeyJson(out, k); });
                   out += "}}";
                 },
                 [&](const norv::DateTime& dt) {
                   out += "{\"datetime\": {\"us\": ";
                   appendInt(out, dt.microsecondsSinceEpoch);
                   out += dt.isUtc ? ", \"utc\": true" : ", \"utc\": false";
                   // nozone is written only when it is true, and readDateTime treats its absence
                   // as false.
                   if (dt.withoutZone) out += ", \"nozone\": true";
                   out += "}}";
                 },
                 [&](const norv::BigInt& b) {
                   out += "{\"bigint\": ";
                   appendJsonString(out, b.decimal);
                   out += '}';
                 },
             },
             v.storage());
}

std::string toTypedJson(const norv::Value& v) {
  std::string out;
  appendTypedJson(out, v);
  return out;
}

// A number key must be an integer literal, so 1.5 is refused by readInt.
norv::Key keyFromJson(const Json& j, const std::string& where) {
  if (j.isString()) return norv::Key(j.text);
  if (j.isNumber()) return norv::Key(readInt(j, where));
  bad(where, std::string("a key is a string or an integer, found ") + describe(j.type));
}

norv::Value fromTypedJson(const Json& j, const std::string& where) {
  if (j.isNull()) return norv::Value();
  // An empty object, and one with two members such as {"int": 1, "str": "a"}, are both refused.
  if (!j.isObject() || j.members.size() != 1) {
    bad(where,
        "a typed value is null or an object with one member naming its kind, such as "
        "{\"int\": 5}, {\"double\": 5.0}, {\"str\": \"a\"}");
  }
  const std::string& kind = j.members[0].first;
  const Json& p = j.members[0].second;
  // With where "v" and kind "ints", element 3 is reported as "v.ints[3]".
  const std::string w = where + "." + kind;
  if (kind == "int") return norv::Value(readInt(p, w));
  if (kind == "double") return norv::Value(readDouble(p, w));
  if (kind == "bool") return norv::Value(readBool(p, w));
  if (kind == "str") return norv::Value(readString(p, w));
  if (kind == "bytes") {
    return norv::Value(readList<std::uint8_t>(p, w, [](const Json& x, const std::string& xw) {
      const std::int64_t b = readInt(x, xw);
      // The range is checked before narrowing; without it, 256 would wrap to 0.
      if (b < 0 || b > 255) bad(xw, "a byte is 0 to 255, found " + std::to_string(b));
      return static_cast<std::uint8_t>(b);
    }));
  }
  if (kind == "ints") return norv::Value(readList<std::int64_t>(p, w, readInt));
  if (kind == "doubles") return norv::Value(readList<double>(p, w, readDouble));
  if (kind == "bools") {
    const auto& items = readArray(p, w);
    norv::BoolList l;
    l.reserve(items.size());
    // The BoolList is filled element by element, with the same indexed paths that readList builds.
    for (std::size_t i = 0; i < items.size(); ++i) l.push_back(readBool(items[i], at(w, i)));
    return norv::Value(std::move(l));
  }
  if (kind == "strs") return norv::Value(readList<std::string>(p, w, readString));
  if (kind == "list") {
    return norv::Value(
        readList<norv::Value>(p, w, [](const Json& x, const std::string& xw) { return fromTypedJson(x, xw); }));
  }
  if (kind == "map") {
    const auto& entries = readArray(p, w);
    norv::Map m;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string ew = at(w, i);
      const auto& pair = readArray(entries[i], ew);
      if (pair.size() != 2) bad(ew, "a map entry is a pair [typedKey, typedValue]");
      // A key given twice keeps its first place and its later value, as the
      // box's reader does with such a map.
      m.set(fromTypedJson(pair[0], at(ew, 0)), fromTypedJson(pair[1], at(ew, 1)));
    }
    return norv::Value(std::move(m));
  }
  if (kind == "datetime") return norv::Value(readDateTime(p, w));
  if (kind == "bigint") return norv::Value(readBigInt(p, w));
  if (kind == "refs") return norv::Value(readRefs(p, w));
  bad(where, "unknown kind \"" + kind +
                 "\" (known: int, double, bool, str, bytes, ints, doubles, bools, strs, list, map, "
                 "datetime, bigint, refs)");
}

// A JsonError from parseJson passes through unchanged; only typed-shape errors become
// TypedJsonError.
norv::Value parseTypedJson(std::string_view text) { return fromTypedJson(parseJson(text)); }

// Key 7 with an int value of 5 gives {"key": 7, "value": {"int": 5}}.
std::string entryLine(const norv::Key& k, const norv::Value& v) {
  std::string out = "{\"key\": ";
  appendKeyJson(out, k);
  out += ", \"value\": ";
  appendTypedJson(out, v);
  out += '}';
  return out;
}

}  // namespace tvbox
