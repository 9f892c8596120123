/*
 * Paints one product card straight onto a QPainter: a white rounded card, a picture area whose
 * content follows the picture state, then the name, the price with the dirham sign and the stock
 * line stacked below. Parts that look the same on every card are rendered once into pixmaps held
 * in a function-static cache, and fonts, metrics and the sign path are built on the first paint.
 * The static text helpers supply the strings and colour the paint uses.
 */
#include "screens/products/product_card.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

#include "components/common/dirhams.h"
#include "components/common/net_picture.h"
#include "components/widgets/icons.h"
#include "utils/string.h"

namespace {
const QColor kGrey(117, 117, 117);
const QColor kLowStock(211, 47, 47);
const QColor kPriceGreen(27, 94, 32);
const QColor kPictureBack(238, 238, 238);
const QColor kBorder(224, 224, 224);
constexpr int kPad = 10;

// Cards are painted by the dozen on every scroll step; the parts that are the
// same on every card are drawn once per size and device pixel ratio.
QPixmap cached(const QString& key, QSizeF size, qreal dpr, const std::function<void(QPainter&, const QRectF&)>& draw) {
  static QHash<QString, QPixmap> cache;
  const QString k = key + QStringLiteral("@%1x%2x%3").arg(size.width()).arg(size.height()).arg(dpr);
  auto it = cache.find(k);
  if (it != cache.end()) return *it;
  QPixmap pm((size * dpr).toSize());
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p, QRectF(QPointF(0, 0), size));
  p.end();
  return *cache.insert(k, pm);
}

qreal ratioOf(const QPainter& p) { return p.device() ? p.device()->devicePixelRatioF() : 1.0; }
}  // namespace

// Red when lowStock holds, otherwise grey; the stock icon and text both take this colour.
QColor ProductCard::stockColour(const Product& product) { return lowStock(product) ? kLowStock : kGrey; }

QString ProductCard::stockText(const Product& product) {
  return QStringLiteral("Stock: ") + QString::number(product.stock);
}

QString ProductCard::priceText(const Product& product) { return QString::number(product.price, 'f', 2); }

QString ProductCard::nameText(const Product& product) { return subString(product.name); }

void ProductCard::paint(QPainter& p, const QRectF& rect, const Product& product, Picture picture, const QImage& image,
                        int spin) {
  // Saved here and restored at the end so the caller's pen, brush and font come back unchanged.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // A white card with a faint shadow line.
  p.setPen(QPen(kBorder, 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

  const QRectF inner = rect.adjusted(kPad, kPad, -kPad, -kPad);
  const QRectF pic(inner.left(), inner.top(), inner.width(), kPictureHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(kPictureBack);
  p.drawRoundedRect(pic, 8, 8);
  const qreal dpr = ratioOf(p);
  switch (picture) {
    case Picture::Placeholder:
      p.drawPixmap(pic.topLeft(),
                   cached(QStringLiteral("placeholder"), pic.size(), dpr,
                          [](QPainter& q, const QRectF& r) { paintPictureFace(q, r, QImage(), false, 8); }));
      break;
    case Picture::Failed: {
      // The grey picture icon, 60 units, on the light grey box.
      p.drawPixmap(QPointF(pic.center().x() - 30, pic.center().y() - 30),
                   cached(QStringLiteral("failed"), QSizeF(60, 60), dpr,
                          [](QPainter& q, const QRectF& r) { paintIcon(q, Icon::Image, r, QColor(158, 158, 158)); }));
      break;
    }
    case Picture::Loading: {
      QPen pen(QColor(59, 105, 57), 3);
      pen.setCapStyle(Qt::RoundCap);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      const QRectF ring(pic.center().x() - 12, pic.center().y() - 12, 24, 24);
      // Angles are in sixteenths of a degree: a 270 degree arc whose start turns with spin, so
      // stepping spin animates the ring; spin 90 starts it at -90 degrees.
      p.drawArc(ring, -spin * 16, 270 * 16);
      break;
    }
    case Picture::Shown:
      paintPictureFace(p, pic, image, false, 8);
      p.setPen(QPen(kBorder, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(pic.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
      break;
  }

  // Name: size 16, scaled down to fit the card's width.
  qreal y = pic.bottom() + 8;
  // Fonts and their metrics are made once: looking them up per card shows
  // when a screen of cards is painted on every scroll step.
  static const QFont baseName = [&p] {
    QFont f = p.font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    return f;
  }();
  static const QFontMetricsF baseNameMetrics(baseName);
  QFont nameFont = baseName;
  const QString name = nameText(product);
  const qreal natural = baseNameMetrics.horizontalAdvance(name);
  // A name wider than the inner width shrinks in proportion, never below 8 px: a 300 px name in a
  // 150 px space gets 16 × 150 / 300 = 8 px.
  if (natural > inner.width() && natural > 0) nameFont.setPixelSize(qMax(8, int(16 * inner.width() / natural)));
  p.setFont(nameFont);
  p.setPen(QColor(29, 27, 32));
  // The line height comes from the 16 px metrics even for a shrunk name, so the price and stock
  // lines sit at the same place on every card.
  const qreal nameHeight = baseNameMetrics.height();
  p.drawText(QRectF(inner.left(), y, inner.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
  y += nameHeight + 4;

  // Price: the dirham sign (10) and the amount (12) in dark green.
  static const QFont small = [&p] {
    QFont f = p.font();
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    return f;
  }();
  static const QFontMetricsF fm(small);
  const qreal baseline = y + fm.ascent();
  static const QPainterPath sign = Dirhams::signPath(10);
  static const qreal signWidth = Dirhams::signWidth(10);
  p.save();
  // After translate the sign path's origin is on the text baseline, so the sign sits on the same
  // line as the amount.
  p.translate(inner.left(), baseline);
  p.setPen(Qt::NoPen);
  p.setBrush(kPriceGreen);
  p.drawPath(sign);
  p.restore();
  p.setFont(small);
  p.setPen(kPriceGreen);
  p.drawText(QPointF(inner.left() + signWidth + 3, baseline), priceText(product));
  y += fm.height() + 6;

  // Stock line: inventory icon (14) and "Stock: n".
  const QColor c = stockColour(product);
  // The 14 unit icon is centred in the text line's height; the colour name in the key keeps grey
  // and red icons apart in the cache.
  p.drawPixmap(QPointF(inner.left(), y + (fm.height() - 14) / 2),
               cached(QStringLiteral("stock") + c.name(), QSizeF(14, 14), dpr,
                      [c](QPainter& q, const QRectF& r) { paintIcon(q, Icon::Inventory, r, c); }));
  p.setPen(c);
  p.drawText(QPointF(inner.left() + 18, y + fm.ascent()), stockText(product));
  p.restore();
}
