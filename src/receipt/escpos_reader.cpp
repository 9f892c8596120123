/*
 * Printer bytes are read back here into a Reading, a list of elements (text lines made of
 * positioned segments, raster pictures, QR codes, feeds, cuts and drawer pulses), and picture
 * draws a Reading as an image of the printed paper. read understands the commands Generator sends,
 * keeps the style in force as the printer would, and stops at the first byte it cannot read,
 * recording where. A line of text becomes an element only when its LF arrives. picture walks the
 * elements twice, first summing heights to size the image, then drawing with the same heights.
 */
#include "receipt/escpos_reader.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include "receipt/raster_text.h"

namespace escpos {

namespace {

// Both serve only picture: a default line is 30 dots, and the QR placeholder is drawn as 33
// modules of 3 dots.
constexpr int kLineDots = 30;       // the printer's default line spacing
constexpr int kQrModuleGuess = 33;  // modules across a small symbol, for the mark

}  // namespace

QString Element::text() const {
  QString out;
  for (const Segment& s : segments) {
    // Columns are 12-dot cells whatever the width multiplier: a segment at dot 287 starts at
    // column 23. A segment whose column is already reached by the text gets one separating blank
    // instead.
    const int column = s.dot / Generator::kCharDots;
    if (out.size() < column) out += QString(column - out.size(), QLatin1Char(' '));
    else if (!out.isEmpty() && !s.text.isEmpty() && !out.endsWith(QLatin1Char(' '))) out += QLatin1Char(' ');
    out += s.text;
  }
  while (out.endsWith(QLatin1Char(' '))) out.chop(1);
  return out;
}

int Element::width() const {
  if (kind == Kind::raster) {
    int right = 0;
    // Each row is scanned from the right only down to the edge found so far, giving one past the
    // rightmost black dot of any row; index 1 is black in read's colour table.
    for (int y = 0; y < image.height(); ++y)
      for (int x = image.width() - 1; x >= right; --x)
        if (image.pixelIndex(x, y) == 1) {
          right = x + 1;
          break;
        }
    return right;
  }
  int right = 0;
  for (const Segment& s : segments)
    if (!s.text.isEmpty()) right = qMax(right, s.endDot());
  return right;
}

QList<Element> Reading::ofKind(Element::Kind kind) const {
  QList<Element> out;
  for (const Element& e : elements)
    if (e.kind == kind) out.append(e);
  return out;
}

QStringList Reading::textLines() const {
  QStringList out;
  for (const Element& e : elements)
    if (e.kind == Element::Kind::text) out << e.text();
  return out;
}

Reading read(const QByteArray& bytes) {
  Reading r;
  Style style;
  QList<Segment> line;
  QByteArray qrData;
  bool open = false;  // a segment is being filled

  auto fail = [&r](qsizetype at, const QString& what) {
    r.ok = false;
    r.error = QStringLiteral("%1 at byte %2").arg(what).arg(at);
  };
  auto newSegment = [&](int dot) {
    line.append(Segment{dot, style, QString()});
    open = true;
  };

  const qsizetype n = bytes.size();
  qsizetype i = 0;
  // Past the end at gives -1, which matches no command letter, so a command cut short falls
  // through to the unknown-command error.
  auto at = [&](qsizetype k) { return k < n ? static_cast<unsigned char>(bytes[k]) : -1; };
  while (i < n && r.ok) {
    const int b = at(i);
    // Even a line with no segments becomes an element, as each blank line of `after` does.
    if (b == 0x0a) {  // LF: the line is printed
      Element e;
      e.kind = Element::Kind::text;
      for (const Segment& s : line) e.segments.append(s);
      r.elements.append(e);
      line.clear();
      open = false;
      ++i;
    } else if (b == 0x1b) {
      const int c = at(i + 1);
      if (c == '$' && i + 3 < n) {
        newSegment(at(i + 2) | (at(i + 3) << 8));
        i += 4;
      } else if (c == 'a' && i + 2 < n) {
        const int v = at(i + 2);
        // Both the digit form (48–50) and the value form (0–2) of ESC a are accepted.
        style.align = v == 49 || v == 1 ? Align::Center : v == 50 || v == 2 ? Align::Right : Align::Left;
        // Generator positions before styling, so a style that arrives while a segment is open
        // belongs to that segment.
        if (open) line.last().style = style;
        i += 3;
      } else if (c == 'E' && i + 2 < n) {
        style.bold = at(i + 2) & 1;
        if (open) line.last().style = style;
        i += 3;
      } else if (c == 'd' && i + 2 < n) {
        Element e;
        e.kind = Element::Kind::feed;
        e.lines = at(i + 2);
        r.elements.append(e);
        i += 3;
      } else if (c == 'p' && i + 4 < n) {
        Element e;
        e.kind = Element::Kind::drawer;
        r.elements.append(e);
        i += 5;
      } else {
        fail(i, QStringLiteral("Unknown ESC command"));
      }
    } else if (b == 0x1d) {
      const int c = at(i + 1);
      if (c == '!' && i + 2 < n) {
        const int v = at(i + 2);
        style.width = (v >> 4) + 1;
        style.height = (v & 0x0f) + 1;
        if (open) line.last().style = style;
        i += 3;
      } else if (c == 'V' && i + 2 < n) {
        Element e;
        e.kind = Element::Kind::cut;
        r.elements.append(e);
        i += 3;
      } else if (c == 'v' && at(i + 2) == '0' && i + 7 < n) {
        const int bytesPerRow = at(i + 4) | (at(i + 5) << 8);
        const int rows = at(i + 6) | (at(i + 7) << 8);
        const qsizetype size = qsizetype(bytesPerRow) * rows;
        // Checked before copying, so a picture cut short is never read past the buffer.
        if (i + 8 + size > n) {
          fail(i, QStringLiteral("Raster picture cut short"));
          break;
        }
        QImage image(bytesPerRow * 8, rows, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        // Copied row by row because QImage pads its scan lines; Format_Mono keeps the most
        // significant bit leftmost, as the raster bytes are sent.
        for (int y = 0; y < rows; ++y)
          memcpy(image.scanLine(y), bytes.constData() + i + 8 + qsizetype(y) * bytesPerRow, bytesPerRow);
        Element e;
        e.kind = Element::Kind::raster;
        e.image = image;
        r.elements.append(e);
        i += 8 + size;
      } else if (c == '(' && at(i + 2) == 'k' && i + 7 < n) {
        // The length counts the bytes after pL and pH, so the command takes 5 + length bytes; fn
        // follows cn. Store (80) keeps the data after cn, fn and m; print (81) adds the last
        // stored data with the alignment in force; other functions are only skipped.
        const int length = at(i + 3) | (at(i + 4) << 8);
        const int fn = at(i + 6);
        if (i + 5 + length > n || length < 3) {
          fail(i, QStringLiteral("QR code command cut short"));
          break;
        }
        if (fn == 80) {
          qrData = bytes.mid(i + 8, length - 3);
        } else if (fn == 81) {
          Element e;
          e.kind = Element::Kind::qrcode;
          e.data = qrData;
          e.align = style.align;
          r.elements.append(e);
        }
        i += 5 + length;
      } else {
        fail(i, QStringLiteral("Unknown GS command"));
      }
    } else if (b == 0x1c) {
      if (at(i + 1) == '.') {
        i += 2;
      } else {
        fail(i, QStringLiteral("Unknown FS command"));
      }
    } else if (b < 0x20 || b == 0x7f) {
      fail(i, QStringLiteral("Unknown control byte %1").arg(b));
    } else {
      // Text with no open segment continues at the end of the last segment, or at dot 0.
      if (!open) newSegment(line.isEmpty() ? 0 : line.last().endDot());
      // Each byte is one Latin-1 character, inverting encodeText.
      line.last().text += QChar(b);
      ++i;
    }
  }
  if (r.ok && !line.isEmpty()) {
    bool any = false;
    for (const Segment& s : line) any = any || !s.text.isEmpty();
    // A line of only positions and styles may stay unended; text without its LF is an error at the
    // end offset.
    if (any) fail(n, QStringLiteral("Text not ended by a line feed"));
  }
  return r;
}

QImage picture(const Reading& reading, const Paper& paper) {
  // First the height, then the drawing.
  int height = 0;
  for (const Element& e : reading.elements) {
    switch (e.kind) {
      case Element::Kind::text: {
        int tall = 1;
        for (const Segment& s : e.segments) tall = qMax(tall, s.style.height);
        // Each height step adds 24 dots: a tallest segment of height 2 gives 54.
        height += kLineDots + (tall - 1) * 24;
        break;
      }
      case Element::Kind::raster: height += e.image.height(); break;
      case Element::Kind::qrcode: height += kQrModuleGuess * 3 + 8; break;
      case Element::Kind::feed: height += e.lines * kLineDots; break;
      case Element::Kind::cut: height += 12; break;
      case Element::Kind::drawer: break;
    }
  }

  // At least one row, so an empty reading still gives an image.
  QImage paperImage(paper.dots, qMax(1, height), QImage::Format_RGB32);
  paperImage.fill(Qt::white);
  QPainter p(&paperImage);
  p.setPen(Qt::black);
  const QString family = receiptFontFamily();
  int y = 0;
  for (const Element& e : reading.elements) {
    switch (e.kind) {
      case Element::Kind::text: {
        int tall = 1;
        for (const Segment& s : e.segments) tall = qMax(tall, s.style.height);
        const int lineHeight = kLineDots + (tall - 1) * 24;
        // Only a line of one segment at dot 0 follows its alignment; the segments of a row keep
        // their dots.
        const bool single = e.segments.size() == 1 && e.segments[0].dot == 0;
        for (const Segment& s : e.segments) {
          if (s.text.isEmpty()) continue;
          // The printer's font is fixed-width: a monospaced face of the
          // computer's where there is one, else the receipt's own font.
          QFont font(QStringLiteral("DejaVu Sans Mono"));
          font.setStyleHint(QFont::Monospace);
          font.setFamilies({QStringLiteral("DejaVu Sans Mono"), family});
          font.setPixelSize(20 * s.style.height);
          font.setBold(s.style.bold);
          // Width 2 at height 1 gives a stretch of 200.
          font.setStretch(qBound(1, 100 * s.style.width / s.style.height, 4000));
          p.setFont(font);
          const int cell = Generator::kCharDots * s.style.width;
          const int textWidth = int(s.text.size()) * cell;
          int x = s.dot;
          // A full line is placed by the line's alignment.
          if (single && s.style.align == Align::Center) x = (paper.dots - textWidth) / 2;
          if (single && s.style.align == Align::Right) x = paper.dots - textWidth;
          // Glyph boxes, 24 dots per height step, end 3 dots above the line's bottom: at height 1
          // the top is y + 3.
          const int top = y + lineHeight - 24 * s.style.height - 3;
          for (qsizetype k = 0; k < s.text.size(); ++k) {
            p.drawText(QRect(x + int(k) * cell, top, cell, 24 * s.style.height), Qt::AlignCenter, s.text.mid(k, 1));
          }
        }
        y += lineHeight;
        break;
      }
      case Element::Kind::raster:
        p.drawImage(0, y, e.image);
        y += e.image.height();
        break;
      case Element::Kind::qrcode: {
        // A placeholder, not the symbol: a 99-dot black square with a 6-dot border and "QR"
        // inside, advancing 107 dots as the height pass counted.
        const int side = kQrModuleGuess * 3;
        const int x = e.align == Align::Center  ? (paper.dots - side) / 2
                      : e.align == Align::Right ? paper.dots - side
                                                : 0;
        p.fillRect(QRect(x, y + 4, side, side), Qt::black);
        p.fillRect(QRect(x + 6, y + 10, side - 12, side - 12), Qt::white);
        QFont font(family);
        font.setPixelSize(20);
        p.setFont(font);
        p.drawText(QRect(x, y + 4, side, side), Qt::AlignCenter, QStringLiteral("QR"));
        y += side + 8;
        break;
      }
      case Element::Kind::feed: y += e.lines * kLineDots; break;
      case Element::Kind::cut: {
        QPen pen(Qt::gray);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.drawLine(0, y + 6, paper.dots, y + 6);
        // Black again for the text that follows.
        p.setPen(Qt::black);
        y += 12;
        break;
      }
      case Element::Kind::drawer: break;
    }
  }
  return paperImage;
}

}  // namespace escpos
