// The program's pictures are compiled into the UI library; a static library's
// resources must be registered explicitly before the first use.
#pragma once

#include <QPixmap>
#include <QString>

// Registers the pictures (":/assets/images/..."). Cheap after the first call.
void loadAssets();

// One of the pictures, scaled to a logical height and kept sharp on screens
// with a device pixel ratio above 1.
QPixmap pictureAtHeight(const QString& path, int logicalHeight, qreal devicePixelRatio);
