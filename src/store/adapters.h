// Adapters encode the value kinds that have no built-in type code: date-times
// (codes 18 and 16) and big integers (code 17). The registry installs the
// three default adapters in this order: DateTimeWithTimezoneAdapter,
// DateTimeAdapter, BigIntAdapter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "store/value.h"

namespace norv {

class BinaryWriterImpl;
class BinaryReaderImpl;

// Milliseconds that a date-time cell may hold: 100,000,000 days either side of
// the epoch.
inline constexpr std::int64_t kMaxDateTimeMs = 8640000000000000LL;

class TypeAdapter {
 public:
  virtual ~TypeAdapter() = default;
  virtual std::uint8_t typeId() const = 0;
  // True when the value is of exactly this adapter's kind.
  virtual bool isExactKind(const Value& v) const = 0;
  // True when the value belongs to this adapter's kind (or a subkind).
  virtual bool belongsToKind(const Value& v) const = 0;
  // Writes the payload (the type code is already written). Throws NorvError
  // for a value the format cannot hold.
  virtual void write(BinaryWriterImpl& w, const Value& v) const = 0;
  virtual Value read(BinaryReaderImpl& r) const = 0;
};

// Code 18: milliseconds and a UTC flag.
class DateTimeWithTimezoneAdapter final : public TypeAdapter {
 public:
  std::uint8_t typeId() const override { return 18; }
  bool isExactKind(const Value& v) const override;
  bool belongsToKind(const Value& v) const override;
  void write(BinaryWriterImpl& w, const Value& v) const override;
  Value read(BinaryReaderImpl& r) const override;
};

// Code 16: milliseconds only; read back as a local date-time that remembers
// where it came from, so that it is written with code 16 again.
class DateTimeAdapter final : public TypeAdapter {
 public:
  std::uint8_t typeId() const override { return 16; }
  bool isExactKind(const Value& v) const override;
  bool belongsToKind(const Value& v) const override;
  void write(BinaryWriterImpl& w, const Value& v) const override;
  Value read(BinaryReaderImpl& r) const override;
};

// Code 17: uint8 n, then n characters of decimal text ("-" first if negative).
class BigIntAdapter final : public TypeAdapter {
 public:
  std::uint8_t typeId() const override { return 17; }
  bool isExactKind(const Value& v) const override;
  bool belongsToKind(const Value& v) const override;
  void write(BinaryWriterImpl& w, const Value& v) const override;
  Value read(BinaryReaderImpl& r) const override;
};

struct ResolvedAdapter {
  std::shared_ptr<const TypeAdapter> adapter;
  std::uint8_t typeId = 0;
};

// The registry's adapter table, in registration order.
class AdapterTable {
 public:
  AdapterTable() = default;
  // A table holding the three default adapters.
  static AdapterTable withDefaults();

  // Puts the adapter under its type code, replacing one with the same code.
  void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
  const TypeAdapter* findAdapterForTypeId(std::uint8_t typeId) const;
  // The first adapter whose kind is exactly the value's; failing that the
  // first whose kind the value belongs to.
  const TypeAdapter* findAdapterForValue(const Value& v) const;
  const std::vector<ResolvedAdapter>& adapters() const { return adapters_; }

 private:
  std::vector<ResolvedAdapter> adapters_;
};

}  // namespace norv
