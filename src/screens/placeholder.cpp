/*
 * Builds a centred column in which stretches above and below hold the optional icon and the name
 * in the middle of whatever height the panel gets; the name is also kept for name().
 */
#include "screens/placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "components/common/text.h"
#include "components/common/colors.h"

Placeholder::Placeholder(const QString& name, Icon icon, QWidget* parent) : QWidget(parent), name_(name) {
  setObjectName(QStringLiteral("placeholder"));
  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  // With Icon::None the picture and its 16 px gap are left out, so the name alone sits centred.
  if (icon != Icon::None) {
    QColor tint = primaryColor;
    tint.setAlpha(150);
    auto* picture = new QLabel(this);
    picture->setPixmap(makeIcon(icon, tint, 72).pixmap(72, 72));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    column->addSpacing(16);
  }
  auto* title = text(name, {.colour = QColor(66, 73, 64), .weight = 600, .size = 28}, this);
  title->setObjectName(QStringLiteral("placeholderName"));
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  column->addStretch(1);
}
