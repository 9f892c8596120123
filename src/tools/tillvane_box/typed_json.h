// The typed JSON form of the box tool: every value of the store as JSON that
// keeps its kind, so that integer 5 and floating 5.0, each kind of list, map
// key order and non-string map keys, date-times with their UTC flag, big
// integers and reference lists all survive a print and a parse.
//
//   null                                  no value
//   {"int": 5}                            integer
//   {"double": 5.0}                       floating; also "NaN", "Infinity", "-Infinity"
//   {"bool": true}                        boolean
//   {"str": "a"}                          string
//   {"bytes": [1, 2]}                     byte list (0..255)
//   {"ints": [1, -2]}                     integer list
//   {"doubles": [1.5, "NaN"]}             floating list
//   {"bools": [true, false]}              boolean list
//   {"strs": ["a", "b"]}                  string list
//   {"list": [typed, ...]}                general list
//   {"map": [[typedKey, typedValue], ...]}    map, in its order
//   {"datetime": {"us": 0, "utc": true}}  date-time, microseconds since 1970 UTC;
//                                         "nozone": true marks a value without zone
//   {"bigint": "-123"}                    big integer as decimal text
//   {"refs": {"box": "b", "keys": ["a", 1]}}  reference list
//
// Box keys are a JSON string (string key) or a JSON integer (integer key).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "json.h"
#include "store/value.h"

namespace tvbox {

// Text that is JSON but not a value of the typed form. what() names where in
// the value the problem is, e.g. "value.map[1][0]: ...".
class TypedJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Shortest text that reads back as the same double, always with a fraction
// or exponent ("5.0", "0.1", "1e+300", "-0.0"); NaN and the infinities as the
// JSON strings "NaN", "Infinity", "-Infinity".
std::string formatDouble(double d);

void appendTypedJson(std::string& out, const norv::Value& v);
std::string toTypedJson(const norv::Value& v);
void appendKeyJson(std::string& out, const norv::Key& k);

// Throws JsonError for text that is not JSON, TypedJsonError for JSON that is
// not the typed form.
norv::Value fromTypedJson(const Json& j, const std::string& where = "value");
norv::Value parseTypedJson(std::string_view text);
norv::Key keyFromJson(const Json& j, const std::string& where = "key");

// One dump line: {"key": ..., "value": ...} (no newline).
std::string entryLine(const norv::Key& k, const norv::Value& v);

}  // namespace tvbox
