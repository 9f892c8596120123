/*
 * Registers the compiled-in pictures and the receipt's fonts, then offers the interface's font
 * family and pictures scaled for the screen. Every ":/assets/..." path needs loadAssets first, so
 * both other functions call it before reading one; the font family is worked out once and kept.
 */
#include "components/common/assets.h"

#include <QDebug>
#include <QFontDatabase>
#include <QtGlobal>

// The interface shares its fonts with the receipt, whose library embeds them.
#include "receipt/raster_text.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerAssets() { Q_INIT_RESOURCE(assets); }

void loadAssets() {
  // The comma expression runs both registrations on the first call only; later calls find the
  // static already set and do nothing.
  static const bool loaded = (registerAssets(), loadReceiptFontResources(), true);
  Q_UNUSED(loaded);
}

QString interfaceFontFamily() {
  static const QString family = [] {
    loadAssets();
    QString name;
    for (const char* file : {":/assets/fonts/DejaVuSans.ttf", ":/assets/fonts/DejaVuSans-Bold.ttf"}) {
      const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
      if (id < 0) {
        qDebug().noquote() << "Error loading the font" << file;
        continue;
      }
      // Only the first font file that loads names the family.
      if (name.isEmpty()) name = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    return name.isEmpty() ? QStringLiteral("DejaVu Sans") : name;
  }();
  return family;
}

QPixmap pictureAtHeight(const QString& path, int logicalHeight, qreal devicePixelRatio) {
  loadAssets();
  // Scaled in device pixels, then tagged with the ratio: height 20 at ratio 1.5 gives 30 pixels
  // that lay out 20 logical pixels high.
  QPixmap pm = QPixmap(path).scaledToHeight(qRound(logicalHeight * devicePixelRatio), Qt::SmoothTransformation);
  pm.setDevicePixelRatio(devicePixelRatio);
  return pm;
}
