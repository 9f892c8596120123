// Rows in scripts the printer's Latin-1 code table cannot hold (Arabic
// above all) are drawn, not encoded: Qt's text engine shapes them and puts
// right-to-left runs in order, and the row goes to the printer as a 1-bit
// raster picture the width of the paper. The font is the program's own
// DejaVu Sans, embedded, so a receipt looks the same on every computer.
//
// Drawing text needs a running QGuiApplication (the font database); without
// one canDraw() is false and such rows fall back to Latin-1 with "?".
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "receipt/escpos.h"

// Registers the embedded fonts' resource (the interface shares them).
void loadReceiptFontResources();

namespace escpos {

// The embedded receipt font's family; registers it on first use.
QString receiptFontFamily();

// Whether text can be drawn here (a QGuiApplication is running).
bool canDraw();

// Whether the text holds a character that Latin-1 cannot (after the
// substitutions encodeText makes).
bool needsDrawing(const QString& text);

// A 1-bit picture, rows of bytes, the leftmost dot in the high bit.
struct Bitmap {
  QByteArray bits;
  int bytesPerRow = 0;
  int rows = 0;
};

// A full-width text in the style's size, weight and alignment, wrapped at
// the paper's width.
Bitmap drawText(const QString& text, const Style& style, const Paper& paper);

// A row of columns: each text drawn from its start dot, wrapped inside its
// column (start to end, less the gap between columns).
struct DrawnColumn {
  QString text;
  int startDot = 0;
  int endDot = 0;
  Style style;
};
Bitmap drawColumns(const QList<DrawnColumn>& columns, const Paper& paper);

}  // namespace escpos
