// Reads ESC/POS bytes back into what the paper shows: rows of text with
// their positions and styles, raster pictures, QR codes, feeds, cuts and
// drawer pulses; and draws the paper as a picture. It understands exactly
// the commands escpos::Generator sends, so the tests check a receipt by what
// it prints, and the preview shows the very bytes that go to the printer.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include "receipt/escpos.h"

namespace escpos {

// Text printed from a dot onwards in one style.
struct Segment {
  int dot = 0;
  Style style;
  QString text;  // the bytes read as Latin-1

  // The dot after the last character.
  int endDot() const { return dot + int(text.size()) * Generator::kCharDots * style.width; }
};

struct Element {
  enum class Kind { text, raster, qrcode, feed, cut, drawer };
  Kind kind = Kind::text;
  QList<Segment> segments;    // text: one printed line (empty: a blank line)
  QImage image;               // raster: 1 bit a dot, black dots printed
  QByteArray data;            // qrcode: the stored data
  Align align = Align::Left;  // qrcode: its alignment
  int lines = 0;              // feed: lines fed

  // A text line's segments joined at their character columns, blanks
  // between (what a person reads off the line).
  QString text() const;
  // The dot after the last printed dot of a text line or a raster picture.
  int width() const;
};

struct Reading {
  bool ok = true;
  QString error;  // the first byte that is no command we send, and where
  QList<Element> elements;

  QList<Element> ofKind(Element::Kind kind) const;
  // Every text line, in order, as Element::text() gives it.
  QStringList textLines() const;
};

Reading read(const QByteArray& bytes);

// The paper as the printer would print it, `paper.dots` wide, black on white:
// 24-dot text lines 30 dots apart (taller for taller characters), pictures as
// sent, a QR code as a square mark of its size, a dashed line at the cut.
QImage picture(const Reading& reading, const Paper& paper);

}  // namespace escpos
