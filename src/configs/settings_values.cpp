/*
 * Implements SettingsStore. Typed reads map an absent or null key to a fallback and throw
 * RecordError on a value of the wrong kind. Typed writes each make one put, and Batch gathers
 * setter answers and put completions. While a Batch is open, recording_ points at its map, so put
 * notes each completion by key. finish detaches the map and combines all the writes into one
 * SaveResult.
 */
#include "configs/settings_values.h"

#include <stdexcept>
#include <string>

#include "models/record_error.h"

namespace settings {

namespace {

[[noreturn]] void wrongKind(const char* key, const norv::Value& v, const char* expected) {
  throw RecordError(std::string("Setting \"") + key + "\" holds " + norv::kindName(v.kind()) + ", expected " +
                    expected);
}

// Rethrowing is the only way to reach the exception inside an exception_ptr. Anything not derived
// from std::exception becomes "unknown error".
QString describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return QString::fromUtf8(ex.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

SettingsStore::SettingsStore(std::shared_ptr<norv::Box> box) : box_(std::move(box)) {
  if (!box_) throw std::logic_error("Settings need an open box");
}

std::optional<norv::Value> SettingsStore::stored(const char* key) const {
  const auto v = box_->find(key);
  // A stored null counts as absent, so reads give the fallback for it.
  if (!v || v->isNull()) return std::nullopt;
  return norv::Value(*v);
}

QString SettingsStore::read(const char* key, const QString& def) const {
  const auto v = stored(key);
  if (!v) return def;
  if (const auto* s = v->getIf<std::string>()) return QString::fromStdString(*s);
  wrongKind(key, *v, "a text");
}

bool SettingsStore::read(const char* key, bool def) const {
  const auto v = stored(key);
  if (!v) return def;
  if (const auto* b = v->getIf<bool>()) return *b;
  wrongKind(key, *v, "a boolean");
}

double SettingsStore::read(const char* key, double def) const {
  const auto v = stored(key);
  if (!v) return def;
  if (const auto* d = v->getIf<double>()) return *d;
  // An integer is accepted and widened, so a rate stored as 5 reads as 5.0. The qint64 read has no
  // such path and throws on a double.
  if (const auto* i = v->getIf<std::int64_t>()) return static_cast<double>(*i);
  wrongKind(key, *v, "a number");
}

qint64 SettingsStore::read(const char* key, qint64 def) const {
  const auto v = stored(key);
  if (!v) return def;
  if (const auto* i = v->getIf<std::int64_t>()) return *i;
  wrongKind(key, *v, "an integer");
}

norv::Completion<> SettingsStore::put(const char* key, norv::Value value) {
  norv::Completion<> done = box_->put(key, std::move(value));
  // The map keeps one completion per key, so a second put to the same key within one batch
  // replaces the first.
  if (recording_ != nullptr) (*recording_)[key] = done;
  return done;
}

norv::Completion<> SettingsStore::write(const char* key, const QString& value) { return put(key, value.toStdString()); }
norv::Completion<> SettingsStore::write(const char* key, bool value) { return put(key, value); }
norv::Completion<> SettingsStore::write(const char* key, double value) { return put(key, value); }
norv::Completion<> SettingsStore::write(const char* key, qint64 value) { return put(key, std::int64_t{value}); }

SettingsStore::Batch::Batch(SettingsStore& store) : store_(store) {
  if (store_.recording_ != nullptr) throw std::logic_error("A settings batch is already open");
  store_.recording_ = &writes_;
}

SettingsStore::Batch::~Batch() {
  // After finish the pointer is already null; it is cleared here only while it still points at
  // this batch.
  if (store_.recording_ == &writes_) store_.recording_ = nullptr;
}

void SettingsStore::Batch::answer(const char* key, const char* label, bool stored) {
  answers_.push_back({QString::fromLatin1(key), QString::fromUtf8(label), stored});
}

norv::Completion<SaveResult> SettingsStore::Batch::finish() {
  if (finished_) throw std::logic_error("A settings batch is finished once");
  finished_ = true;
  store_.recording_ = nullptr;

  struct Pending {
    std::vector<Answer> answers;
    std::map<std::string, norv::Completion<>> writes;
    std::size_t left = 0;
    norv::Completion<SaveResult> done;
  };
  auto p = std::make_shared<Pending>();
  p->answers = std::move(answers_);
  p->writes = std::move(writes_);
  // Each write's then and the direct call below all decrement left. With two writes it starts at
  // 3, so the result cannot be built before every callback is attached and this call has run.
  p->left = p->writes.size() + 1;  // +1 for this call, so nothing completes inside it

  auto settle = [p] {
    if (--p->left != 0) return;
    SaveResult r;
    for (const auto& [key, label, stored] : p->answers) {
      if (!label.isEmpty()) r.labels.insert(key, label);
      // A refused key gets no write lookup. A stored key whose write carries an error goes to
      // failed, and only the first error's text is kept.
      if (!stored) {
        r.refused << key;
        continue;
      }
      auto it = p->writes.find(key.toStdString());
      if (it != p->writes.end() && it->second.error()) {
        r.failed << key;
        if (r.writeError.isEmpty()) r.writeError = describe(it->second.error());
      } else {
        r.stored << key;
      }
    }
    p->done.complete(std::move(r));
  };
  for (auto& [key, write] : p->writes) write.then(settle);
  norv::Completion<SaveResult> result = p->done;
  settle();
  return result;
}

}  // namespace settings
