/*
 * Implements the typed reads over a record map. Each read first goes through field, which treats
 * an absent key and a stored null alike. It then checks the value's kind and throws RecordError
 * naming the key and the kind found. The Ref and check variants run the same checks but return the
 * stored string, or nothing, instead of building QStrings or maps.
 */
#include "models/map_read.h"

#include <cmath>
#include <string>

namespace mapread {

namespace {

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

// Being [[noreturn]] lets the reading functions end on this call with no return statement after
// it.
[[noreturn]] void wrongKind(const char* key, const norv::Value& v, const char* expected) {
  throw RecordError("Key " + quoted(key) + " holds " + norv::kindName(v.kind()) + ", expected " + expected);
}

[[noreturn]] void missing(const char* key) { throw RecordError("Missing required key " + quoted(key)); }

}  // namespace

// The returned reference points into v, so it lasts only as long as that value.
const norv::Map& asRecord(const norv::Value& v, const char* what) {
  if (const auto* m = v.getIf<norv::Map>()) return *m;
  throw RecordError(std::string("A stored ") + what + " is " + norv::kindName(v.kind()) + ", not a map");
}

// Gives a null pointer both for an absent key and for a stored null, which is how the optional
// reads give their defaults for both cases.
const norv::Value* field(const norv::Map& m, const char* key) {
  const norv::Value* v = m.find(key);
  if (v == nullptr || v->isNull()) return nullptr;
  return v;
}

// Takes a bare value with no key, so its error names only the kind found.
QString toQString(const norv::Value& v) {
  if (const auto* s = v.getIf<std::string>()) return QString::fromStdString(*s);
  throw RecordError(std::string("Expected a text, found ") + norv::kindName(v.kind()));
}

QString text(const norv::Map& m, const char* key, const QString& def) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) return def;
  if (const auto* s = v->getIf<std::string>()) return QString::fromStdString(*s);
  wrongKind(key, *v, "a text");
}

QString requiredText(const norv::Map& m, const char* key) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) missing(key);
  if (const auto* s = v->getIf<std::string>()) return QString::fromStdString(*s);
  wrongKind(key, *v, "a text");
}

std::optional<QString> optionalText(const norv::Map& m, const char* key) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) return std::nullopt;
  if (const auto* s = v->getIf<std::string>()) return QString::fromStdString(*s);
  wrongKind(key, *v, "a text or null");
}

namespace {
// Integers are converted to double, so a stored 3 reads as 3.0. A boolean or text gives nothing,
// and the caller then throws.
std::optional<double> numberOf(const norv::Value& v) {
  if (const auto* d = v.getIf<double>()) return *d;
  if (const auto* i = v.getIf<std::int64_t>()) return static_cast<double>(*i);
  return std::nullopt;
}
}  // namespace

double number(const norv::Map& m, const char* key, double def) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) return def;
  if (auto d = numberOf(*v)) return *d;
  wrongKind(key, *v, "a number");
}

double requiredNumber(const norv::Map& m, const char* key) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) missing(key);
  if (auto d = numberOf(*v)) return *d;
  wrongKind(key, *v, "a number");
}

std::optional<double> optionalNumber(const norv::Map& m, const char* key) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) return std::nullopt;
  if (auto d = numberOf(*v)) return d;
  wrongKind(key, *v, "a number or null");
}

// Unlike number, accepts only stored integers, so a floating value such as 2.0 throws RecordError.
qint64 integer(const norv::Map& m, const char* key, qint64 def) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) return def;
  if (const auto* i = v->getIf<std::int64_t>()) return *i;
  wrongKind(key, *v, "an integer");
}

bool boolean(const norv::Map& m, const char* key, bool def) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) return def;
  if (const auto* b = v->getIf<bool>()) return *b;
  wrongKind(key, *v, "a boolean");
}

// Checks each key to be a text before copying it; the first key that is not a text throws, so no
// partly copied map is returned.
norv::Map stringKeyedMap(const norv::Map& m, const char* key) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) return {};
  const auto* src = v->getIf<norv::Map>();
  if (src == nullptr) wrongKind(key, *v, "a map");
  norv::Map out;
  for (std::size_t i = 0; i < src->size(); ++i) {
    if (!src->keyAt(i).is<std::string>()) {
      throw RecordError("Key " + quoted(key) + " holds a map with a " + norv::kindName(src->keyAt(i).kind()) +
                        " key, expected text keys");
    }
    out.set(src->keyAt(i), src->valueAt(i));
  }
  return out;
}

// The pointer refers into m and stays valid only while m lives unchanged.
const std::string* textRef(const norv::Map& m, const char* key) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) return nullptr;
  if (const auto* s = v->getIf<std::string>()) return s;
  wrongKind(key, *v, "a text");
}

const std::string& requiredTextRef(const norv::Map& m, const char* key) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) missing(key);
  if (const auto* s = v->getIf<std::string>()) return *s;
  wrongKind(key, *v, "a text");
}

// Runs the same key checks as stringKeyedMap but copies nothing, so a record can be validated
// without building the map.
void checkStringKeyedMap(const norv::Map& m, const char* key) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) return;
  const auto* src = v->getIf<norv::Map>();
  if (src == nullptr) wrongKind(key, *v, "a map");
  for (std::size_t i = 0; i < src->size(); ++i) {
    if (!src->keyAt(i).is<std::string>()) {
      throw RecordError("Key " + quoted(key) + " holds a map with a " + norv::kindName(src->keyAt(i).kind()) +
                        " key, expected text keys");
    }
  }
}

}  // namespace mapread
