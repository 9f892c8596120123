// Date-time text for lists and the receipt.
#pragma once

#include <QDateTime>
#include <QString>

// "yyyy-MM-dd - HH:mm" of the date-time as given (no zone conversion), every
// part padded with "0": 9 March 2025, 19:05 -> "2025-03-09 - 19:05".
QString formatDateTime(const QDateTime& dateTime);
