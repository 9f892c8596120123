#include "configs/settings_values.h"

#include <string>

#include "db/dbs.h"
#include "models/record_error.h"

namespace settings {

namespace {

norv::Box& box() {
  if (!mainBox) throw std::logic_error("The box bMain is not open");
  return *mainBox;
}

const norv::Value* stored(const char* key) {
  const norv::Value* v = box().find(key);
  if (v == nullptr || v->isNull()) return nullptr;
  return v;
}

[[noreturn]] void wrongKind(const char* key, const norv::Value& v, const char* expected) {
  throw RecordError(std::string("Setting \"") + key + "\" holds " + norv::kindName(v.kind()) +
                    ", expected " + expected);
}

}  // namespace

QString getText(const char* key, const QString& def) {
  const norv::Value* v = stored(key);
  if (v == nullptr) return def;
  if (const auto* s = v->getIf<std::string>()) return QString::fromStdString(*s);
  wrongKind(key, *v, "a text");
}

bool getBool(const char* key, bool def) {
  const norv::Value* v = stored(key);
  if (v == nullptr) return def;
  if (const auto* b = v->getIf<bool>()) return *b;
  wrongKind(key, *v, "a boolean");
}

double getDouble(const char* key, double def) {
  const norv::Value* v = stored(key);
  if (v == nullptr) return def;
  if (const auto* d = v->getIf<double>()) return *d;
  if (const auto* i = v->getIf<std::int64_t>()) return static_cast<double>(*i);
  wrongKind(key, *v, "a number");
}

qint64 getInt(const char* key, qint64 def) {
  const norv::Value* v = stored(key);
  if (v == nullptr) return def;
  if (const auto* i = v->getIf<std::int64_t>()) return *i;
  wrongKind(key, *v, "an integer");
}

bool has(const char* key) { return stored(key) != nullptr; }

void putText(const char* key, const QString& value) { box().put(key, value.toStdString()); }
void putBool(const char* key, bool value) { box().put(key, value); }
void putDouble(const char* key, double value) { box().put(key, value); }
void putInt(const char* key, qint64 value) { box().put(key, std::int64_t{value}); }

}  // namespace settings
