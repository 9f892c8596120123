// Typed reads and writes of single settings in the main box. A read gives
// the default for an absent or null key and throws RecordError for a value
// of another kind; a write is one put whose completion the caller may keep.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/norv.h"

namespace settings {

// What one settings update did, known once its writes have landed.
struct SaveResult {
  QStringList stored;   // keys stored and written, in the order they were set
  QStringList refused;  // keys refused by their setter: nothing stored for them
  QStringList failed;   // keys whose write failed (memory was rolled back)
  QString writeError;   // the reason of the first failing write, or empty
  bool ok() const { return refused.isEmpty() && failed.isEmpty(); }
};

// The settings keys of one box. Copies share the box; the box must outlive
// every copy's use. Owner thread only.
class SettingsStore {
 public:
  explicit SettingsStore(std::shared_ptr<norv::Box> box);

  QString getText(const char* key, const QString& def) const;
  bool getBool(const char* key, bool def) const;
  double getDouble(const char* key, double def) const;  // integers read as doubles
  qint64 getInt(const char* key, qint64 def) const;
  bool has(const char* key) const;  // present with a non-null value

  norv::Completion<> putText(const char* key, const QString& value);
  norv::Completion<> putBool(const char* key, bool value);
  norv::Completion<> putDouble(const char* key, double value);
  norv::Completion<> putInt(const char* key, qint64 value);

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
    // Records what the setter of `key` answered (call right after it).
    void setter(const char* key, bool stored);
    // Completes on the owner thread when every recorded write has landed
    // (within this call when all of them already have).
    norv::Completion<SaveResult> finish();

   private:
    SettingsStore& store_;
    std::vector<std::pair<QString, bool>> answers_;
    std::map<std::string, norv::Completion<>> writes_;
    bool finished_ = false;
  };

 private:
  norv::Completion<> put(const char* key, norv::Value value);
  std::optional<norv::Value> stored(const char* key) const;

  std::shared_ptr<norv::Box> box_;
  std::map<std::string, norv::Completion<>>* recording_ = nullptr;
};

}  // namespace settings
