// Shortening of texts for narrow places (tiles, table cells).
#pragma once

#include <QString>

// A text of fewer than 16 UTF-16 code units comes back unchanged; a longer
// one is cut to its first 15 code units followed by "...".
QString subString(const QString& text);
