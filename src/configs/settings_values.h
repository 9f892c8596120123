// Typed reads and writes of single settings in the main box. A read gives
// the default for an absent or null key and throws RecordError for a value
// of another kind; a write is one put, not waited for.
#pragma once

#include <QString>
#include <QtGlobal>

namespace settings {

QString getText(const char* key, const QString& def);
bool getBool(const char* key, bool def);
double getDouble(const char* key, double def);  // integers read as doubles
qint64 getInt(const char* key, qint64 def);
bool has(const char* key);  // present with a non-null value

void putText(const char* key, const QString& value);
void putBool(const char* key, bool value);
void putDouble(const char* key, double value);
void putInt(const char* key, qint64 value);

}  // namespace settings
