// ISO 8601 date-times as bills and customers store them: the local time
// without zone, "YYYY-MM-DDTHH:MM:SS.mmm", with three more digits when the
// microseconds beyond the millisecond are not zero.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string_view>

namespace isotime {

// The stored text of a microsecond time, in local time.
QString format(qint64 microsSinceEpoch);

// Reads an ISO 8601 date-time: a date ("2025-03-07"), optionally "T" or a
// space and a time ("10:05", "10:05:30", "10:05:30.123456"), optionally "Z" or
// an offset ("+04:00", "+0400"). A text without zone is local time. Gives the
// time in microseconds since the epoch, or nothing when the text is no such
// date-time.
std::optional<qint64> parse(const QString& text);
std::optional<qint64> parse(std::string_view utf8);

}  // namespace isotime
