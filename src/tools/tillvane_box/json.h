// A small JSON reader and the pieces of a JSON writer that the box tool
// needs. The reader keeps numbers as their literal text so that the caller
// decides how to read them (an integer literal must stay an exact integer;
// it must never pass through a double).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvbox {

// Bad JSON text. what() names the problem and the byte offset where it was
// found.
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JsonMember;

struct Json {
  enum class Type { Null, Bool, Number, String, Array, Object };

  Type type = Type::Null;
  bool boolean = false;
  // The decoded UTF-8 text of a string, or the literal text of a number.
  std::string text;
  std::vector<Json> items;          // array elements
  std::vector<JsonMember> members;  // object members, in text order

  bool isNull() const { return type == Type::Null; }
  bool isBool() const { return type == Type::Bool; }
  bool isNumber() const { return type == Type::Number; }
  bool isString() const { return type == Type::String; }
  bool isArray() const { return type == Type::Array; }
  bool isObject() const { return type == Type::Object; }
  // A number literal without fraction and exponent.
  bool isIntegerLiteral() const;
};

struct JsonMember {
  std::string first;  // name
  Json second;        // value
};

// Parses one JSON text (RFC 8259) with nothing but white space around it.
// Strings must be valid UTF-8 and escapes must form valid code points (a lone
// surrogate is refused); an object may not repeat a member name. Nesting
// deeper than 256 levels is refused rather than risking the stack.
Json parseJson(std::string_view text);

// Name of a JSON type for error messages ("an array", "a string", ...).
const char* describe(Json::Type t);

// Appends s as a JSON string literal. Bytes that are not valid UTF-8 (which
// the store never hands out) come out as U+FFFD.
void appendJsonString(std::string& out, std::string_view s);

// Whether s is valid UTF-8 (no overlong forms, no surrogates, at most
// U+10FFFF).
bool isValidUtf8(std::string_view s);

}  // namespace tvbox
