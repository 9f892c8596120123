/*
 * Receipt layout calls become ESC/POS bytes here. Generator keeps the style last sent in current_,
 * and styleChange emits only the attributes that differ, so one Generator must produce a receipt's
 * bytes in printing order. Text lines and row cells start from an absolute dot position; rows
 * split the line into twelfths and wrap each cell with takeLine. Text that needsDrawing, where
 * canDraw allows, is drawn into a bitmap and sent as a raster picture instead.
 */
#include "receipt/escpos.h"

#include "receipt/raster_text.h"

namespace escpos {

namespace {

constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
constexpr char FS = 0x1c;
constexpr char LF = 0x0a;

// Applied before the Latin-1 test, so the acute accent and the angle quote, both Latin-1
// characters, still get plain forms.
char32_t substitute(char32_t c) {
  switch (c) {
    case U'\u2019':  // right single quotation mark
    case U'\u00b4':  // acute accent
      return U'\'';
    case U'\u00bb':  // right-pointing double angle quotation mark
      return U'"';
    case U'\u2022':  // bullet
      return U'.';
    default: return c;
  }
}

void checkSize(int n) {
  if (n < 1 || n > 8) throw Error("Character size must be between 1 and 8");
}

}  // namespace

QByteArray encodeText(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  // toUcs4 joins surrogate pairs, so a character outside the BMP becomes one "?", not two.
  for (char32_t c : text.toUcs4()) {
    c = substitute(c);
    if (c == U'\n' || c == U'\r' || c == U'\t') {
      out.append(' ');
    } else if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0xff) {
      out.append('?');
    } else {
      out.append(static_cast<char>(c));
    }
  }
  return out;
}

// A unit is paper.dots / 12 dots, and every start but unit 0 sits one dot earlier: on 80 mm paper
// unit 6 starts at 287 and unit 12 at 575.
int Generator::unitStartDot(int unit, const Paper& paper) { return unit == 0 ? 0 : unit * (paper.dots / kUnits) - 1; }

// Columns 0 to 6 on 80 mm give 287 − 5 − 0 = 282 dots: 23 characters at width 1, 11 at width 2. A
// negative room gives 0.
int Generator::columnCapacity(int from, int to, int charWidth, const Paper& paper) {
  const int room = unitStartDot(to, paper) - kColumnGapDots - unitStartDot(from, paper);
  return room < 0 ? 0 : room / (kCharDots * charWidth);
}

QString Generator::takeLine(const QString& text, int capacity, QString* rest) {
  if (capacity < 1) capacity = 1;
  QString line;
  if (text.size() <= capacity) {
    line = text;
    rest->clear();
    return line;
  }
  qsizetype cut = capacity;
  // Searching back from index capacity also finds a blank just past a full line; a blank at index
  // 0 would leave the line empty, so the cut is then hard. "Olive Oil 500ml" at capacity 10 breaks
  // at the blank at index 9.
  const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), capacity);
  if (blank > 0) cut = blank;
  line = text.left(cut);
  qsizetype from = cut;
  while (from < text.size() && text.at(from) == QLatin1Char(' ')) ++from;
  *rest = text.mid(from);
  while (line.endsWith(QLatin1Char(' '))) line.chop(1);
  return line;
}

QByteArray Generator::position(int dot) {
  QByteArray out;
  out.append(ESC).append('$');
  out.append(static_cast<char>(dot & 0xff)).append(static_cast<char>((dot >> 8) & 0xff));
  return out;
}

QByteArray Generator::styleChange(const Style& target) {
  // Sizes are checked before anything is built, so a throw leaves current_ unchanged.
  checkSize(target.width);
  checkSize(target.height);
  QByteArray out;
  if (target.align != current_.align) {
    const char n = target.align == Align::Left ? 48 : target.align == Align::Center ? 49 : 50;
    out.append(ESC).append('a').append(n);
  }
  if (target.bold != current_.bold) {
    out.append(ESC).append('E').append(static_cast<char>(target.bold ? 1 : 0));
  }
  if (target.width != current_.width || target.height != current_.height) {
    const int n = (target.width - 1) * 16 + (target.height - 1);
    out.append(GS).append('!').append(static_cast<char>(n));
  }
  // Some printers start in Kanji mode, where pairs of high bytes print as
  // one double-byte glyph; cancelling it keeps Latin-1 text single-byte.
  out.append(FS).append('.');
  current_ = target;
  return out;
}

QByteArray Generator::text(const QString& text, const Style& style, int after) {
  if (after < 0) after = 0;
  QByteArray out = position(0);
  out += styleChange(style);
  out += encodeText(text);
  out.append(QByteArray(after + 1, LF));
  return out;
}

QByteArray Generator::wrappedText(const QString& text, const Style& style, int after) {
  // Checked here too because the drawing path never reaches styleChange; that path leaves current_
  // as it was.
  checkSize(style.width);
  checkSize(style.height);
  if (needsDrawing(text) && canDraw()) {
    const Bitmap drawn = drawText(text, style, paper_);
    return raster(drawn.bits, drawn.bytesPerRow, drawn.rows) + QByteArray(qMax(0, after), LF);
  }
  const int capacity = qMax(1, paper_.chars / style.width);
  QString rest = text;
  QByteArray out;
  // An empty text still prints one empty line; only the last wrapped line is followed by the blank
  // lines of `after`.
  do {
    QString more;
    const QString line = takeLine(rest, capacity, &more);
    rest = more;
    out += this->text(line, style, rest.isEmpty() ? after : 0);
  } while (!rest.isEmpty());
  return out;
}

QByteArray Generator::rule() { return text(QString(paper_.chars, QLatin1Char('-')), Style{}, 0); }

QByteArray Generator::row(const QList<Column>& columns) {
  int total = 0;
  for (const Column& c : columns) {
    if (c.width < 1) throw Error("A column must be at least one unit wide");
    total += c.width;
  }
  if (total != kUnits) throw Error("Column widths must add up to 12");

  bool draw = false;
  for (const Column& c : columns) draw = draw || needsDrawing(c.text);
  if (draw && canDraw()) {
    QList<DrawnColumn> drawn;
    int at = 0;
    for (const Column& c : columns) {
      checkSize(c.style.width);
      checkSize(c.style.height);
      drawn.append({c.text, unitStartDot(at, paper_),
                    at + c.width == kUnits ? paper_.dots + kColumnGapDots : unitStartDot(at + c.width, paper_),
                    c.style});
      at += c.width;
    }
    const Bitmap bitmap = drawColumns(drawn, paper_);
    return raster(bitmap.bits, bitmap.bytesPerRow, bitmap.rows);
  }

  struct Cell {
    QString rest;
    int start;
    int capacity;
    Style style;
  };
  QList<Cell> cells;
  int unit = 0;
  for (const Column& c : columns) {
    checkSize(c.style.width);
    const int capacity = columnCapacity(unit, unit + c.width, c.style.width, paper_);
    // A one-unit column at width 4 on 80 mm has 47 − 5 = 42 dots, under one 48-dot character.
    if (capacity < 1) throw Error("A column is too narrow to hold one character");
    cells.append({c.text, unitStartDot(unit, paper_), capacity, c.style});
    unit += c.width;
  }

  QByteArray out;
  bool more = true;
  // Every printed row repositions and restyles every cell, even one whose text is used up and
  // prints empty; rows continue until no cell has text left, each ended by one LF.
  while (more) {
    more = false;
    for (Cell& cell : cells) {
      out += position(cell.start);
      out += styleChange(cell.style);
      // A long name breaks between words where it can ("Olive Oil" /
      // "500ml", not "500m" / "l"), like the single-column text above.
      QString next;
      out += encodeText(takeLine(cell.rest, cell.capacity, &next));
      cell.rest = next;
      if (!cell.rest.isEmpty()) more = true;
    }
    out.append(LF);
  }
  return out;
}

QByteArray Generator::qrcode(const QByteArray& data) {
  if (data.isEmpty()) throw Error("A QR code needs some data");
  if (data.size() > kMaxQrBytes) {
    throw Error(QStringLiteral("QR code data is too long (%1 bytes, at most %2)")
                    .arg(data.size())
                    .arg(kMaxQrBytes)
                    .toStdString());
  }
  // Apart from centring this is the default Style, so bold and size are reset too and stay so for
  // what follows.
  QByteArray out = styleChange(Style{Align::Center});
  auto command = [&out](std::initializer_list<int> bytes) {
    out.append(GS).append('(').append('k');
    for (int b : bytes) out.append(static_cast<char>(b));
  };
  command({3, 0, 49, 67, 3});   // module size: 3 dots
  command({3, 0, 49, 69, 48});  // error correction level L
  // The stored length counts the bytes cn, fn and m before the data: 100 bytes of data are sent as
  // 103 and 0.
  const int stored = data.size() + 3;
  command({stored & 0xff, (stored >> 8) & 0xff, 49, 80, 48});
  out += data;
  command({3, 0, 49, 81, 48});  // print the stored symbol
  return out;
}

QByteArray Generator::feed(int lines) {
  if (lines < 0 || lines > 255) throw Error("Feed must be between 0 and 255 lines");
  QByteArray out;
  out.append(ESC).append('d').append(static_cast<char>(lines));
  return out;
}

QByteArray Generator::cut() {
  QByteArray out(5, LF);
  out.append(GS).append('V').append('0');
  return out;
}

QByteArray Generator::drawerPulse() {
  QByteArray out;
  out.append(ESC).append('p').append(static_cast<char>(0)).append(static_cast<char>(25)).append(static_cast<char>(250));
  return out;
}

QByteArray Generator::raster(const QByteArray& bits, int bytesPerRow, int rows) {
  if (bytesPerRow < 1 || bytesPerRow > 0xffff || rows < 1 || rows > 0xffff) {
    throw Error("A raster picture must be between 1 and 65535 bytes wide and rows high");
  }
  if (bits.size() != qsizetype(bytesPerRow) * rows) throw Error("Raster data does not match its size");
  QByteArray out;
  out.append(GS).append('v').append('0').append(static_cast<char>(0));
  // Each count low byte first; 72 bytes per row (576 dots) by 100 rows needs exactly 7200 bytes of
  // bits.
  out.append(static_cast<char>(bytesPerRow & 0xff)).append(static_cast<char>(bytesPerRow >> 8));
  out.append(static_cast<char>(rows & 0xff)).append(static_cast<char>(rows >> 8));
  out += bits;
  return out;
}

}  // namespace escpos
