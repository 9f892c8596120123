#include "screens/main/theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>
#include <QToolTip>

#include "components/common/assets.h"
#include "components/common/colors.h"

namespace {
// Tones of the scheme grown from seedColor: a near-white green-tinted
// surface, near-black text and muted greens for outlines.
const QColor kSurface{247, 251, 241};
const QColor kSurfaceContainer{236, 239, 230};
const QColor kOnSurface{25, 29, 23};
const QColor kOnSurfaceVariant{66, 73, 64};
const QColor kOutline{114, 121, 111};
const QColor kOutlineVariant{194, 200, 188};
const QColor kDisabled{25, 29, 23, 97};
}  // namespace

QPalette lightPalette() {
  QPalette pal;
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool off = group == QPalette::Disabled;
    pal.setColor(group, QPalette::Window, kSurface);
    pal.setColor(group, QPalette::WindowText, off ? kDisabled : kOnSurface);
    pal.setColor(group, QPalette::Base, Qt::white);
    pal.setColor(group, QPalette::AlternateBase, kSurfaceContainer);
    pal.setColor(group, QPalette::Text, off ? kDisabled : kOnSurface);
    pal.setColor(group, QPalette::PlaceholderText, kOutline);
    pal.setColor(group, QPalette::Button, kSurfaceContainer);
    pal.setColor(group, QPalette::ButtonText, off ? kDisabled : kOnSurface);
    pal.setColor(group, QPalette::BrightText, Qt::white);
    pal.setColor(group, QPalette::Highlight, off ? kOutlineVariant : primaryColor);
    pal.setColor(group, QPalette::HighlightedText, Qt::white);
    pal.setColor(group, QPalette::Link, primaryColor);
    pal.setColor(group, QPalette::LinkVisited, primaryColor.darker(120));
    pal.setColor(group, QPalette::ToolTipBase, QColor(46, 50, 44));
    pal.setColor(group, QPalette::ToolTipText, QColor(239, 242, 233));
    pal.setColor(group, QPalette::Light, Qt::white);
    pal.setColor(group, QPalette::Midlight, kSurfaceContainer);
    pal.setColor(group, QPalette::Mid, kOutlineVariant);
    pal.setColor(group, QPalette::Dark, kOutline);
    pal.setColor(group, QPalette::Shadow, kOnSurfaceVariant);
  }
  return pal;
}

void applyLightTheme(QApplication& app) {
  // Fusion draws the same on every desktop and follows the palette fully, so
  // a dark desktop setting cannot leak into the program.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  const QPalette pal = lightPalette();
  QApplication::setPalette(pal);
  QToolTip::setPalette(pal);
  QFont f = QApplication::font();
  // The font that ships with the program; the desktop's own would change
  // the widths and weights of every text.
  f.setFamilies({interfaceFontFamily()});
  f.setPixelSize(14);
  f.setStyleStrategy(QFont::PreferAntialias);
  QApplication::setFont(f);
  Q_UNUSED(app);
}
