#include "components/common/assets.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerAssets() { Q_INIT_RESOURCE(assets); }

void loadAssets() {
  static const bool loaded = (registerAssets(), true);
  Q_UNUSED(loaded);
}

QPixmap pictureAtHeight(const QString& path, int logicalHeight, qreal devicePixelRatio) {
  loadAssets();
  QPixmap pm = QPixmap(path).scaledToHeight(qRound(logicalHeight * devicePixelRatio), Qt::SmoothTransformation);
  pm.setDevicePixelRatio(devicePixelRatio);
  return pm;
}
