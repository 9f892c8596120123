// The error of reading a stored record map that lacks a key the record cannot
// do without, or holds a value of the wrong kind.
#pragma once

#include <stdexcept>
#include <string>

class RecordError : public std::runtime_error {
 public:
  explicit RecordError(const std::string& message) : std::runtime_error(message) {}
};
