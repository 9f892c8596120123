// A stored record with one entry changed, for tables of odd records.
#pragma once

#include <utility>

#include "store/value.h"

// A copy of record with key set to value (added when absent).
inline norv::Map withEntry(norv::Map record, const char* key, norv::Value value) {
  record.set(key, std::move(value));
  return record;
}
