/*
 * Writes and reads three value kinds in the store's binary format. Both date-time kinds store
 * whole milliseconds as a double, and the zoned kind adds a UTC flag. A big integer is stored as a
 * length byte followed by its canonical decimal text. AdapterTable keeps one adapter per type id.
 * findAdapterForValue first looks for an adapter whose exact kind matches the value, and only then
 * for one the value merely belongs to.
 */
#include "store/adapters.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/status.h"

namespace norv {

namespace {

// Milliseconds since the epoch, rounded down from the microseconds (so -1 µs
// gives -1 ms).
std::int64_t floorMillis(std::int64_t us) {
  std::int64_t ms = us / 1000;
  // Division truncates toward zero, so negative values with a remainder are moved down by one. For
  // -1500 µs, the division gives -1 and the remainder is -500, so the result is -2 ms.
  if (us % 1000 != 0 && us < 0) --ms;
  return ms;
}

void writeMillis(BinaryWriterImpl& w, const DateTime& dt) {
  const std::int64_t ms = floorMillis(dt.microsecondsSinceEpoch);
  // The range check runs on the floored milliseconds, and an out-of-range value is refused before
  // anything is written.
  if (ms < -kMaxDateTimeMs || ms > kMaxDateTimeMs) {
    throw NorvError(
        "Cannot write, a date-time is outside 8640000000000000 milliseconds either "
        "side of 1970-01-01T00:00:00Z.");
  }
  w.writeDouble(static_cast<double>(ms));
}

std::int64_t readMicros(BinaryReaderImpl& r) {
  const double ms = r.readDouble();
  // The check is negated so that a NaN, which fails every comparison, is refused too.
  if (!(ms >= -static_cast<double>(kMaxDateTimeMs) && ms <= static_cast<double>(kMaxDateTimeMs))) {
    throw std::range_error("DateTime is outside valid range: " + std::to_string(ms));
  }
  // A fractional millisecond in the file is truncated toward zero. The result is always a whole
  // number of milliseconds in microseconds, and any sub-millisecond part written earlier has
  // already been floored away.
  return static_cast<std::int64_t>(std::trunc(ms)) * 1000;
}

}  // namespace

bool DateTimeWithTimezoneAdapter::isExactKind(const Value& v) const {
  const auto* dt = v.getIf<DateTime>();
  return dt && !dt->withoutZone;
}
// Any DateTime belongs here, but the lookup's exact pass sends a zoneless one to DateTimeAdapter
// first.
bool DateTimeWithTimezoneAdapter::belongsToKind(const Value& v) const { return v.is<DateTime>(); }
void DateTimeWithTimezoneAdapter::write(BinaryWriterImpl& w, const Value& v) const {
  const auto& dt = v.as<DateTime>();
  writeMillis(w, dt);
  w.writeBool(dt.isUtc);
}
Value DateTimeWithTimezoneAdapter::read(BinaryReaderImpl& r) const {
  DateTime dt;
  dt.microsecondsSinceEpoch = readMicros(r);
  // The UTC flag follows the milliseconds, matching the order write() uses.
  dt.isUtc = r.readBool();
  return Value(dt);
}

bool DateTimeAdapter::isExactKind(const Value& v) const {
  const auto* dt = v.getIf<DateTime>();
  return dt && dt->withoutZone;
}
bool DateTimeAdapter::belongsToKind(const Value& v) const { return isExactKind(v); }
void DateTimeAdapter::write(BinaryWriterImpl& w, const Value& v) const { writeMillis(w, v.as<DateTime>()); }
Value DateTimeAdapter::read(BinaryReaderImpl& r) const {
  DateTime dt;
  dt.microsecondsSinceEpoch = readMicros(r);
  dt.isUtc = false;
  // Only milliseconds are stored for this kind, so what is read is always zoneless and not UTC.
  dt.withoutZone = true;
  return Value(dt);
}

bool BigIntAdapter::isExactKind(const Value& v) const { return v.is<BigInt>(); }
bool BigIntAdapter::belongsToKind(const Value& v) const { return v.is<BigInt>(); }
void BigIntAdapter::write(BinaryWriterImpl& w, const Value& v) const {
  const auto& given = v.as<BigInt>().decimal;
  // The text is checked before it is made canonical, so a malformed value set by hand is refused
  // with its own text in the message.
  if (!isDecimalInteger(given)) {
    throw NorvError("Cannot write, a big integer is not a decimal integer: \"" + given + "\".");
  }
  // A BigInt holds canonical text already unless its text was set by hand.
  const std::string text = canonicalDecimal(given);
  // The length is written in one byte, which bounds the text that can be stored.
  if (text.size() > kMaxBigIntChars) {
    throw NorvError("Cannot write, a big integer is longer than 255 characters.");
  }
  w.writeByte(static_cast<std::uint8_t>(text.size()));
  w.writeBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
Value BigIntAdapter::read(BinaryReaderImpl& r) const {
  // The length byte limits the text read back to at most 255 characters.
  const std::size_t n = r.readByte();
  const std::string text = r.readString(n);
  if (!isDecimalInteger(text)) {
    throw std::invalid_argument("Could not parse BigInt: \"" + text + "\".");
  }
  // Another writer may have kept leading zeros; the number is the same.
  return Value(BigInt(text));
}

AdapterTable AdapterTable::withDefaults() {
  AdapterTable t;
  t.registerAdapter(std::make_shared<DateTimeWithTimezoneAdapter>());
  t.registerAdapter(std::make_shared<DateTimeAdapter>());
  t.registerAdapter(std::make_shared<BigIntAdapter>());
  return t;
}

// An adapter with an id already present replaces the earlier one in its place, so each id appears
// once and the lookup order stays the same.
void AdapterTable::registerAdapter(std::shared_ptr<const TypeAdapter> adapter) {
  const std::uint8_t id = adapter->typeId();
  for (auto& r : adapters_) {
    if (r.typeId == id) {
      r.adapter = std::move(adapter);
      return;
    }
  }
  adapters_.push_back(ResolvedAdapter{std::move(adapter), id});
}

const TypeAdapter* AdapterTable::findAdapterForTypeId(std::uint8_t typeId) const {
  for (const auto& r : adapters_) {
    if (r.typeId == typeId) return r.adapter.get();
  }
  // Null when no adapter has this id.
  return nullptr;
}

const TypeAdapter* AdapterTable::findAdapterForValue(const Value& v) const {
  // With the default table, a zoned DateTime matches the first adapter, and a zoneless one matches
  // DateTimeAdapter in this pass.
  for (const auto& r : adapters_) {
    if (r.adapter->isExactKind(v)) return r.adapter.get();
  }
  // The second pass takes the first adapter the value belongs to, for values that no adapter
  // claims as its exact kind.
  for (const auto& r : adapters_) {
    if (r.adapter->belongsToKind(v)) return r.adapter.get();
  }
  return nullptr;
}

}  // namespace norv
