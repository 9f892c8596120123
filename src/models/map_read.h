// Typed reads from a stored record map, shared by the records' fromMap.
// Each optional read gives its default for an absent or null key; each
// required read throws RecordError for an absent or null key; every read
// throws RecordError for a value of the wrong kind.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "models/record_error.h"
#include "store/value.h"

namespace mapread {

// The map of a stored record; throws RecordError when the value is no map.
const norv::Map& asRecord(const norv::Value& v, const char* what);

const norv::Value* field(const norv::Map& m, const char* key);  // null for absent or null

QString text(const norv::Map& m, const char* key, const QString& def);
QString requiredText(const norv::Map& m, const char* key);
std::optional<QString> optionalText(const norv::Map& m, const char* key);
// An integer or a floating value, as a double.
double number(const norv::Map& m, const char* key, double def);
double requiredNumber(const norv::Map& m, const char* key);
std::optional<double> optionalNumber(const norv::Map& m, const char* key);
// Integers only.
qint64 integer(const norv::Map& m, const char* key, qint64 def);
bool boolean(const norv::Map& m, const char* key, bool def);
// A map whose keys are texts, copied; empty when absent.
norv::Map stringKeyedMap(const norv::Map& m, const char* key);

// The same checks without building anything (for indexes that keep only a
// few fields of each record): the stored text itself, null when absent.
const std::string* textRef(const norv::Map& m, const char* key);
const std::string& requiredTextRef(const norv::Map& m, const char* key);
void checkStringKeyedMap(const norv::Map& m, const char* key);

// Text value helpers.
inline norv::Value textValue(const QString& s) { return norv::Value(s.toStdString()); }
inline norv::Value textOrNull(const std::optional<QString>& s) { return s ? textValue(*s) : norv::Value(); }
QString toQString(const norv::Value& v);  // throws RecordError unless a text

}  // namespace mapread
