// Reading a stored record in place (store/value_view.h), for the indexes
// that keep a few fields of many records.
//
// Each read gives nothing wherever the record is not plainly readable: a
// value of the wrong kind, a required field missing, a value the view cannot
// read. The caller then decodes the record and reads it with map_read.h,
// which gives the same fields or the record's reading error; so no error is
// ever worded here.
#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "store/value_view.h"

namespace mapview {

// The fields of a record map under the given names: for each name the
// value stored last under it (a repeated key keeps its last value, as
// decoding gives), or an empty view (absent). False when the record is no
// map or cannot be read in place.
template <std::size_t N>
bool fields(const norv::ValueView& record, const std::array<std::string_view, N>& names,
            std::array<norv::ValueView, N>& out) {
  out.fill(norv::ValueView());
  // Records are written in the order of the names: try the next one first.
  std::size_t next = 0;
  return record.forEachEntry([&](const norv::ValueView& key, const norv::ValueView& value) {
    const auto text = key.text();
    if (!text) return true;  // a key of another kind is none of the names
    for (std::size_t tried = 0; tried < N; ++tried) {
      const std::size_t i = (next + tried) % N;
      if (names[i] == *text) {
        out[i] = value;
        next = i + 1;
        break;
      }
    }
    return true;
  });
}

// Text, or absent (null).
inline bool isText(const norv::ValueView& v) { return v.isNull() || v.text().has_value(); }
inline std::optional<std::string_view> requiredText(const norv::ValueView& v) { return v.text(); }
inline std::optional<double> number(const norv::ValueView& v, double def) {
  return v.isNull() ? std::optional<double>(def) : v.number();
}
inline bool isNumberOrNull(const norv::ValueView& v) { return v.isNull() || v.number().has_value(); }
inline std::optional<qint64> integer(const norv::ValueView& v, qint64 def) {
  if (v.isNull()) return def;
  if (auto i = v.integer()) return static_cast<qint64>(*i);
  return std::nullopt;
}
inline std::optional<bool> boolean(const norv::ValueView& v, bool def) {
  return v.isNull() ? std::optional<bool>(def) : v.boolean();
}
// Absent, or a map whose keys are all texts.
inline bool isStringKeyedMap(const norv::ValueView& v) {
  if (v.isNull()) return true;
  bool allText = true;
  const bool read = v.forEachEntry([&](const norv::ValueView& key, const norv::ValueView&) {
    allText = key.typeCode() == norv::typecode::kString;
    return allText;
  });
  return read && allText;
}

}  // namespace mapview
