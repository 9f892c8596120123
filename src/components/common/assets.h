// The program's pictures are compiled into the UI library; a static library's
// resources must be registered explicitly before the first use.
#pragma once

#include <QPixmap>
#include <QString>

// Registers the pictures (":/assets/images/...") and the fonts
// (":/assets/fonts/..."). Cheap after the first call.
void loadAssets();

// The family of the interface's font, DejaVu Sans (Latin and Arabic
// letters, regular and bold), which ships with the program so that it looks
// the same whatever fonts the computer has. Adds the font to the application
// on the first call; needs a QGuiApplication.
QString interfaceFontFamily();

// One of the pictures, scaled to a logical height and kept sharp on screens
// with a device pixel ratio above 1.
QPixmap pictureAtHeight(const QString& path, int logicalHeight, qreal devicePixelRatio);
