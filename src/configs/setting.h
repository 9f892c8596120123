// One setting of the main box, declared once: its key, the value a getter
// gives while the key is absent or null, the field label its settings page
// and the "Not saved: …" banner show, and the rule a setter applies. The
// groups' getters, setters and update batches, and the pages' fields, are
// all made from these declarations (see setting_keys.h).
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace settings {

// What a setter stores for the value it was given, or nothing when it
// refuses the value (the store then keeps what it had).
template <class T>
using Rule = std::optional<T> (*)(const T& value);

// T is one of QString, bool, double and qint64: stored as a text, a boolean,
// a double and an integer.
template <class T>
struct Setting {
  const char* key;
  T fallback;
  // Empty for keys that no settings page shows.
  const char* label = "";
  // Null: the value is stored unchanged.
  Rule<T> rule = nullptr;

  QString name() const { return QString::fromLatin1(key); }
  QString labelText() const { return QString::fromUtf8(label); }
  // What the setter stores for `value`, or nothing when it is refused.
  std::optional<T> normalised(const T& value) const { return rule ? rule(value) : std::optional<T>(value); }
};

}  // namespace settings
