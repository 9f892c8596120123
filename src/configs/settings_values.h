// Typed reads and writes of single settings in the main box. A read gives
// the default for an absent or null key and throws RecordError for a value
// of another kind; a write is one put whose completion the caller may keep.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "configs/setting.h"
#include "store/norv.h"

namespace settings {

// What one settings update did, known once its writes have landed.
struct SaveResult {
  QStringList stored;              // keys stored and written, in the order they were set
  QStringList refused;             // keys refused by their setter: nothing stored for them
  QStringList failed;              // keys whose write failed (memory was rolled back)
  QString writeError;              // the reason of the first failing write, or empty
  QHash<QString, QString> labels;  // each key's field label
  QString labelOf(const QString& key) const { return labels.value(key, key); }
  bool ok() const { return refused.isEmpty() && failed.isEmpty(); }
};

// The settings keys of one box. Copies share the box; the box must outlive
// every copy's use. Owner thread only.
class SettingsStore {
 public:
  explicit SettingsStore(std::shared_ptr<norv::Box> box);

  // The stored value, or the setting's default (or `fallback`) while the key
  // is absent or null.
  template <class T>
  T get(const Setting<T>& setting) const {
    return read(setting.key, setting.fallback);
  }
  template <class T>
  T get(const Setting<T>& setting, const T& fallback) const {
    return read(setting.key, fallback);
  }
  template <class T>
  bool has(const Setting<T>& setting) const {
    return stored(setting.key).has_value();
  }
  // Applies the setting's rule and, when it accepts the value, stores what
  // it gives with one put (not waited for). Whether it stored.
  template <class T>
  bool set(const Setting<T>& setting, const T& value) {
    const std::optional<T> v = setting.normalised(value);
    if (!v) return false;
    write(setting.key, *v);
    return true;
  }
  // Stores the value as it is, without the rule.
  template <class T>
  norv::Completion<> put(const Setting<T>& setting, const T& value) {
    return write(setting.key, value);
  }

  norv::Box& box() const { return *box_; }

  // Collects the answers of a group's setters and the writes they make, and
  // reports them together once every write has landed. Only one batch may be
  // open on a store at a time; it records the puts made while it lives.
  class Batch {
   public:
    explicit Batch(SettingsStore& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Sets one value through the setting's rule.
    template <class T>
    void set(const Setting<T>& setting, const T& value) {
      setter(setting, store_.set(setting, value));
    }
    // Records what a group's own setter of `setting` answered (call right
    // after it), for setters that do more than apply the rule.
    template <class T>
    void setter(const Setting<T>& setting, bool stored) {
      answer(setting.key, setting.label, stored);
    }
    // Completes on the owner thread when every recorded write has landed
    // (within this call when all of them already have).
    norv::Completion<SaveResult> finish();

   private:
    void answer(const char* key, const char* label, bool stored);

    SettingsStore& store_;
    struct Answer {
      QString key;
      QString label;
      bool stored = false;
    };
    std::vector<Answer> answers_;
    std::map<std::string, norv::Completion<>> writes_;
    bool finished_ = false;
  };

 private:
  QString read(const char* key, const QString& fallback) const;
  bool read(const char* key, bool fallback) const;
  double read(const char* key, double fallback) const;  // integers read as doubles
  qint64 read(const char* key, qint64 fallback) const;
  norv::Completion<> write(const char* key, const QString& value);
  norv::Completion<> write(const char* key, bool value);
  norv::Completion<> write(const char* key, double value);
  norv::Completion<> write(const char* key, qint64 value);
  norv::Completion<> put(const char* key, norv::Value value);
  std::optional<norv::Value> stored(const char* key) const;

  std::shared_ptr<norv::Box> box_;
  std::map<std::string, norv::Completion<>>* recording_ = nullptr;
};

}  // namespace settings
