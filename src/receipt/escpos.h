#pragma once
// A small ESC/POS command generator for thermal receipt printers: 80 mm
// paper is 576 dots across (48 characters of the standard 12-dot font), 58 mm
// paper 384 dots (32 characters); rows of columns are measured in twelfths
// of the line.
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

// The printable width of the paper.
struct Paper {
  int dots = 576;
  int chars = 48;

  static constexpr Paper mm80() { return {576, 48}; }
  static constexpr Paper mm58() { return {384, 32}; }
  bool operator==(const Paper&) const = default;
};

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
  // The 80 mm figures, the default paper.
  static constexpr int kPaperDots = 576;
  static constexpr int kCharDots = 12;
  static constexpr int kLineChars = kPaperDots / kCharDots;  // 48
  static constexpr int kUnits = 12;
  static constexpr int kUnitDots = kPaperDots / kUnits;  // 48
  static constexpr int kColumnGapDots = 5;

  explicit Generator(Paper paper = Paper::mm80()) : paper_(paper) {}
  const Paper& paper() const { return paper_; }
  // Largest byte payload of a QR code symbol (version 40, error level L).
  static constexpr int kMaxQrBytes = 2953;

  // A full-width line of text in the given style followed by `after` empty
  // lines.
  QByteArray text(const QString& text, const Style& style = {}, int after = 0);

  // A full-width line of text that wraps, at blanks where it can, into as
  // many printed lines as it needs; each line is sent like text().
  QByteArray wrappedText(const QString& text, const Style& style = {}, int after = 0);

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

  // Pulses the cash drawer kick-out connector (pin 2): ESC p 0 25 250, an
  // on time of 50 ms and an off time of 500 ms.
  QByteArray drawerPulse();

  // A 1-bit picture in normal raster mode (GS v 0): `rows` rows of
  // `bytesPerRow` bytes, the most significant bit the leftmost dot, a set bit
  // a printed dot. Printed at the left margin, full height; no line feed.
  static QByteArray raster(const QByteArray& bits, int bytesPerRow, int rows);

  const Style& style() const { return current_; }

  // Dot at which a column starting at the given unit begins.
  static int unitStartDot(int unit, const Paper& paper = Paper::mm80());
  // Characters that fit in a column from unit `from` to unit `to`.
  static int columnCapacity(int from, int to, int charWidth = 1, const Paper& paper = Paper::mm80());

  // The text of one wrapped line: at most `capacity` characters, broken at
  // the last blank that leaves something on the line (or hard at the
  // capacity); `rest` gets what is left, its leading blanks dropped.
  static QString takeLine(const QString& text, int capacity, QString* rest);

 private:
  QByteArray styleChange(const Style& target);
  static QByteArray position(int dot);

  Paper paper_;
  Style current_;
};

}  // namespace escpos
