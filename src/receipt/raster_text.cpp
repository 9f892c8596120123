/*
 * Turns text that Latin-1 cannot hold into 1-bit pictures for the printer, using Qt's painter and
 * the embedded receipt font. drawText passes its text to drawColumns as a single column spanning
 * the paper. drawColumns measures every column's wrapped height on a 1x1 probe image, then paints
 * all columns on one white grayscale image the width of the paper, and toBits turns that image
 * into packed bits. receiptFontFamily registers the font resource and files once and caches the
 * family name. canDraw and needsDrawing let callers decide whether to draw at all.
 */
#include "receipt/raster_text.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerReceiptFonts() { Q_INIT_RESOURCE(receipt_fonts); }

void loadReceiptFontResources() {
  // A function-local static is initialised only once, so the resource is registered on the first
  // call and later calls do nothing.
  static const bool loaded = (registerReceiptFonts(), true);
  Q_UNUSED(loaded);
}

namespace escpos {

namespace {

// The standard font's cell is 12 x 24 dots; this pixel size fills it.
constexpr int kPixelSize = 22;
constexpr int kPadDots = 3;  // above and below a drawn line

QFont fontFor(const Style& style) {
  QFont font(receiptFontFamily());
  font.setPixelSize(kPixelSize * style.height);
  font.setBold(style.bold);
  // Height scales the pixel size (height 2 gives 44 px). Stretch is width as a percentage of
  // height, so width 2 and height 1 gives 200, kept within 1 to 4000.
  if (style.width != style.height) font.setStretch(qBound(1, 100 * style.width / style.height, 4000));
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// Qt::AlignAbsolute keeps left and right meaning the paper's sides even when the text runs right
// to left, where plain AlignLeft would flip.
int alignmentOf(Align align) {
  switch (align) {
    case Align::Center: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case Align::Left: break;
  }
  return Qt::AlignLeft | Qt::AlignAbsolute;
}

// Expects a Format_Grayscale8 image, one byte a pixel. bytesPerRow rounds up, so 10 pixels take 2
// bytes and the spare low bits stay 0 (white). A pixel darker than 128 sets its bit: x = 9 lands
// in byte 1 under mask 0x40.
Bitmap toBits(const QImage& gray) {
  Bitmap out;
  out.bytesPerRow = (gray.width() + 7) / 8;
  out.rows = gray.height();
  out.bits = QByteArray(qsizetype(out.bytesPerRow) * out.rows, '\0');
  for (int y = 0; y < gray.height(); ++y) {
    const uchar* line = gray.constScanLine(y);
    char* row = out.bits.data() + qsizetype(y) * out.bytesPerRow;
    for (int x = 0; x < gray.width(); ++x)
      if (line[x] < 128) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
  }
  return out;
}

}  // namespace

// The first font file that registers names the family. If neither file loads, the plain family
// name is asked for instead.
QString receiptFontFamily() {
  static const QString family = [] {
    loadReceiptFontResources();
    QString name;
    for (const char* file : {":/assets/fonts/DejaVuSans.ttf", ":/assets/fonts/DejaVuSans-Bold.ttf"}) {
      const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
      if (id >= 0 && name.isEmpty()) name = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    return name.isEmpty() ? QStringLiteral("DejaVu Sans") : name;
  }();
  return family;
}

bool canDraw() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// toUcs4 joins surrogate pairs, so a character outside the BMP counts once and is above 0xff.
bool needsDrawing(const QString& text) {
  for (char32_t c : text.toUcs4()) {
    if (c == U'\u2019' || c == U'\u2022') continue;  // encodeText substitutes these
    if (c > 0xff) return true;
  }
  return false;
}

Bitmap drawText(const QString& text, const Style& style, const Paper& paper) {
  // The end dot is the paper width plus the column gap, so after drawColumns subtracts the gap,
  // the column is exactly paper.dots wide.
  return drawColumns({DrawnColumn{text, 0, paper.dots + Generator::kColumnGapDots, style}}, paper);
}

Bitmap drawColumns(const QList<DrawnColumn>& columns, const Paper& paper) {
  // Measure each column's wrapped text, then draw them all on one picture as
  // tall as the tallest.
  QImage probe(1, 1, QImage::Format_Grayscale8);
  QList<QRect> rects;
  int height = 0;
  {
    QPainter p(&probe);
    for (const DrawnColumn& c : columns) {
      p.setFont(fontFor(c.style));
      // The column ends at its end dot less the gap, clipped to the paper, and is at least 1 dot
      // wide. A column starting at 288 whose end lies past the paper gets paper.dots - 288.
      const int width = qMax(1, qMin(c.endDot - Generator::kColumnGapDots, paper.dots) - c.startDot);
      // The 100000-dot height only makes sure the height never limits the wrapping, so the bound
      // comes back with the full wrapped height.
      const QRect bound = p.boundingRect(QRect(c.startDot, kPadDots, width, 100000),
                                         alignmentOf(c.style.align) | Qt::TextWordWrap, c.text);
      rects.append(QRect(c.startDot, kPadDots, width, bound.height()));
      height = qMax(height, bound.height());
    }
  }
  // At least one 24-dot cell plus padding above and below, so an empty text still gives 30 rows.
  QImage image(paper.dots, qMax(height, 24) + 2 * kPadDots, QImage::Format_Grayscale8);
  // A new QImage's pixels are not initialised; filling with 255 makes every undrawn dot white, so
  // toBits leaves it clear.
  image.fill(255);
  {
    QPainter p(&image);
    p.setPen(Qt::black);
    // rects were appended in column order, so the same index pairs each column with its measured
    // rectangle.
    for (qsizetype i = 0; i < columns.size(); ++i) {
      p.setFont(fontFor(columns[i].style));
      p.drawText(rects[i], alignmentOf(columns[i].style.align) | Qt::TextWordWrap, columns[i].text);
    }
  }
  return toBits(image);
}

}  // namespace escpos
