#pragma once
// A small ESC/POS command generator for 80 mm receipt printers: 576 dots
// across, the standard 12-dot font, 48 characters a line, rows of columns
// measured in twelfths of the line.
//
// The generator remembers the style in force (alignment, emphasis, character
// size) and only sends the commands for attributes that change, so one
// Generator must be used for one receipt from start to end. Every operation
// returns the bytes it adds; the caller concatenates them in order.

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

namespace escpos {

enum class Align { Left, Center, Right };

struct Style {
  Align align = Align::Left;
  bool bold = false;
  int width = 1;   // character width multiplier, 1..8
  int height = 1;  // character height multiplier, 1..8

  bool operator==(const Style&) const = default;
};

// One column of a row: its text, its width in twelfths of the line, its style.
struct Column {
  QString text;
  int width = 1;
  Style style;
};

// Raised for a request the printer cannot carry out (columns that do not add
// up to the line, a QR code too large to encode, an out-of-range size).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encodes text for the printer's default code table (Latin-1, one byte a
// character). Typographic quotes and bullets become their plain forms first;
// line breaks and tabs become blanks; any other control character and every
// character outside Latin-1 becomes "?" so that it can neither break the
// layout nor be taken for a printer command.
QByteArray encodeText(const QString& text);

class Generator {
 public:
  static constexpr int kPaperDots = 576;
  static constexpr int kCharDots = 12;
  static constexpr int kLineChars = kPaperDots / kCharDots;  // 48
  static constexpr int kUnits = 12;
  static constexpr int kUnitDots = kPaperDots / kUnits;      // 48
  static constexpr int kColumnGapDots = 5;
  // Largest byte payload of a QR code symbol (version 40, error level L).
  static constexpr int kMaxQrBytes = 2953;

  // A full-width line of text in the given style followed by `after` empty
  // lines.
  QByteArray text(const QString& text, const Style& style = {}, int after = 0);

  // A full line of "-" in the default style.
  QByteArray rule();

  // One row of columns whose widths add up to 12. Text too long for its
  // column continues in that column on the following printed rows.
  QByteArray row(const QList<Column>& columns);

  // A QR code of the given bytes, centred, module size 3, error level L.
  QByteArray qrcode(const QByteArray& data);

  // Prints what is buffered and feeds `lines` lines.
  QByteArray feed(int lines);

  // Feeds the paper past the cutter and makes a full cut.
  QByteArray cut();

  const Style& style() const { return current_; }

  // Dot at which a column starting at the given unit begins.
  static int unitStartDot(int unit);
  // Characters that fit in a column from unit `from` to unit `to`.
  static int columnCapacity(int from, int to, int charWidth = 1);

 private:
  QByteArray styleChange(const Style& target);
  static QByteArray position(int dot);

  Style current_;
};

}  // namespace escpos
