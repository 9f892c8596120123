/*
 * A recursive-descent JSON reader plus the string helpers of the writer. Parser keeps one cursor,
 * pos_, into the text. Each parse method starts with pos_ on the value's first character and
 * leaves it just past what it consumed. Any error throws JsonError carrying the offset pos_ had at
 * that moment. Strings are decoded to UTF-8, and numbers are checked against the grammar but kept
 * as literal text. utf8SequenceLength is shared by the reader, isValidUtf8 and appendJsonString,
 * so all three agree on what valid UTF-8 is.
 */
#include "json.h"

#include <cstdint>

namespace tvbox {

namespace {

// Depth counts the enclosing arrays and objects, so a value inside 257 nested brackets fails.
constexpr int kMaxDepth = 256;

// Length of the UTF-8 sequence that starts at s[i], or 0 when it is not a
// valid sequence.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  // The lead-byte ranges leave out 0x80-0xC1 (continuation bytes and overlong two-byte leads) and
  // 0xF5-0xFF, so those bytes return 0 at once.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid rather than being read past the
  // end.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, so it is an overlong form and is refused. ED A0 80 decodes
  // to 0xD800, a surrogate, and is refused too.
  if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  // F4 90 80 80 decodes to 0x110000, which is above the Unicode maximum. F0 80 80 80 is overlong.
  if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return n;
}

// cp must be at most 0x10FFFF and not a surrogate; parseString guarantees this by refusing lone
// surrogates and combining pairs.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Json parseDocument() {
    skipSpace();
    Json v = parseValue(0);
    skipSpace();
    // Trailing text is refused; for "1 2" the error reports offset 2.
    if (pos_ != s_.size()) fail("unexpected text after the JSON value");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw JsonError("invalid JSON at offset " + std::to_string(pos_) + ": " + what);
  }

  bool atEnd() const { return pos_ >= s_.size(); }
  // There is no bounds check here, so every caller tests atEnd first.
  char peek() const { return s_[pos_]; }

  // Only the four JSON white-space characters are skipped; any other byte ends the run.
  void skipSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
  }

  void expectWord(std::string_view w) {
    // substr clamps at the end of the text, so a truncated "tru" compares unequal instead of
    // reading past the end.
    if (s_.substr(pos_, w.size()) != w) fail("unknown word");
    pos_ += w.size();
  }

  // A default Json is Null with boolean false, so "false" and "null" only need to set the type, or
  // nothing at all.
  Json parseValue(int depth) {
    if (depth > kMaxDepth) fail("nested too deeply");
    if (atEnd()) fail("a value is missing");
    Json v;
    switch (peek()) {
      case '{': parseObject(v, depth); break;
      case '[': parseArray(v, depth); break;
      case '"':
        v.type = Json::Type::String;
        v.text = parseString();
        break;
      case 't':
        expectWord("true");
        v.type = Json::Type::Bool;
        v.boolean = true;
        break;
      case 'f':
        expectWord("false");
        v.type = Json::Type::Bool;
        break;
      case 'n': expectWord("null"); break;
      default:
        // A leading '+' or '.' is not a JSON number and falls through to the failure.
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          v.type = Json::Type::Number;
          v.text = parseNumber();
        } else {
          fail(std::string("unexpected character '") + peek() + "'");
        }
    }
    return v;
  }

  void parseObject(Json& v, int depth) {
    v.type = Json::Type::Object;
    ++pos_;  // '{'
    skipSpace();
    if (!atEnd() && peek() == '}') {
      ++pos_;
      return;
    }
    for (;;) {
      skipSpace();
      if (atEnd() || peek() != '"') fail("a member name (a string) is expected");
      const std::size_t namePos = pos_;
      std::string name = parseString();
      // Each new name is compared with all earlier ones, which is quadratic in the member count.
      // pos_ is rewound so the error offset points at the repeated name.
      for (const auto& m : v.members) {
        if (m.first == name) {
          pos_ = namePos;
          fail("member \"" + name + "\" appears twice");
        }
      }
      skipSpace();
      if (atEnd() || peek() != ':') fail("':' is expected");
      ++pos_;
      skipSpace();
      Json member = parseValue(depth + 1);
      v.members.push_back(JsonMember{std::move(name), std::move(member)});
      skipSpace();
      if (atEnd()) fail("the object is not closed");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return;
      }
      fail("',' or '}' is expected");
    }
  }

  void parseArray(Json& v, int depth) {
    v.type = Json::Type::Array;
    ++pos_;  // '['
    skipSpace();
    // The empty case is handled here. A trailing comma, as in "[1,]", fails later because
    // parseValue then meets ']'.
    if (!atEnd() && peek() == ']') {
      ++pos_;
      return;
    }
    for (;;) {
      skipSpace();
      v.items.push_back(parseValue(depth + 1));
      skipSpace();
      if (atEnd()) fail("the array is not closed");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return;
      }
      fail("',' or ']' is expected");
    }
  }

  std::uint32_t parseHex4() {
    // Checking all four positions up front means the loop never reads past the end.
    if (pos_ + 4 > s_.size()) fail("a \\u escape needs four hexadecimal digits");
    std::uint32_t cp = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[pos_++];
      cp <<= 4;
      if (c >= '0' && c <= '9') cp |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') cp |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') cp |= static_cast<std::uint32_t>(c - 'A' + 10);
      else fail("a \\u escape needs four hexadecimal digits");
    }
    return cp;
  }

  std::string parseString() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (atEnd()) fail("the string is not closed");
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        return out;
      }
      // Raw bytes below 0x20, including a raw newline, are refused inside a string.
      if (c < 0x20) fail("a control character must be escaped inside a string");
      if (c == '\\') {
        ++pos_;
        if (atEnd()) fail("the string is not closed");
        const char e = s_[pos_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            std::uint32_t cp = parseHex4();
            if (cp >= 0xDC00 && cp <= 0xDFFF) fail("a lone low surrogate is not a character");
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              if (s_.substr(pos_, 2) != "\\u") fail("a high surrogate must be followed by a low one");
              pos_ += 2;
              const std::uint32_t lo = parseHex4();
              if (lo < 0xDC00 || lo > 0xDFFF) fail("a high surrogate must be followed by a low one");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            }
            appendUtf8(out, cp);
            break;
          }
          // Stepping back makes the reported offset point at the unknown escape letter.
          default: --pos_; fail(std::string("unknown escape '\\") + e + "'");
        }
        continue;
      }
      // Unescaped non-ASCII text is copied byte for byte once it is checked as one whole UTF-8
      // sequence.
      const std::size_t n = utf8SequenceLength(s_, pos_);
      if (n == 0) fail("the text is not valid UTF-8");
      out.append(s_.substr(pos_, n));
      pos_ += n;
    }
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // This accepts -?(0|[1-9]digits)(.digits)?([eE][+-]?digits)?, so "01", "-" and "1." are refused.
  // The text is returned unchanged, for example "-0.5e3".
  std::string parseNumber() {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (atEnd() || !isDigit(peek())) fail("a digit is expected");
    if (peek() == '0') {
      ++pos_;
      if (!atEnd() && isDigit(peek())) fail("a number may not start with 0");
    } else {
      while (!atEnd() && isDigit(peek())) ++pos_;
    }
    if (!atEnd() && peek() == '.') {
      ++pos_;
      if (atEnd() || !isDigit(peek())) fail("a digit is expected after '.'");
      while (!atEnd() && isDigit(peek())) ++pos_;
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!atEnd() && (peek() == '+' || peek() == '-')) ++pos_;
      if (atEnd() || !isDigit(peek())) fail("a digit is expected in the exponent");
      while (!atEnd() && isDigit(peek())) ++pos_;
    }
    return std::string(s_.substr(start, pos_ - start));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

// "-12" counts as an integer literal; "1.0" and "1e2" do not, even though their values are whole
// numbers.
bool Json::isIntegerLiteral() const { return type == Type::Number && text.find_first_of(".eE") == std::string::npos; }

Json parseJson(std::string_view text) { return Parser(text).parseDocument(); }

const char* describe(Json::Type t) {
  switch (t) {
    case Json::Type::Null: return "null";
    case Json::Type::Bool: return "a boolean";
    case Json::Type::Number: return "a number";
    case Json::Type::String: return "a string";
    case Json::Type::Array: return "an array";
    case Json::Type::Object: return "an object";
  }
  // This is reached only for a value outside the enumerators.
  return "?";
}

// An empty string is valid.
bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void appendJsonString(std::string& out, std::string_view s) {
  static const char* const kHex = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8SequenceLength(s, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace tvbox
