/*
 * Lays out the splash in one column and emits finished when a single-shot timer runs out; the
 * timer is started on the first show. The gaps above the icon and above the spinner are resized
 * along with the widget, so the content keeps its place in proportion to the height.
 */
#include "screens/main/splash.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "components/common/assets.h"
#include "components/common/text.h"
#include "components/widgets/spinner.h"

Splash::Splash(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splash"));
  loadAssets();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  topGap_ = br(0, this);
  column->addWidget(topGap_);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("splashIcon"));
  icon->setPixmap(pictureAtHeight(QStringLiteral(":/assets/images/app-icon.png"), 200, devicePixelRatioF()));
  icon->setFixedHeight(200);
  icon->setAlignment(Qt::AlignCenter);
  column->addWidget(icon);
  column->addWidget(br(20, this));

  auto* title = text(QStringLiteral("Tillvane"), {.weight = 700, .size = 40}, this);
  title->setObjectName(QStringLiteral("splashTitle"));
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);

  auto* tagline =
      text(QStringLiteral("Smarter Billing for Every Velmora"), {.colour = QColor(110, 117, 107), .size = 16}, this);
  tagline->setObjectName(QStringLiteral("splashTagline"));
  tagline->setAlignment(Qt::AlignCenter);
  column->addWidget(tagline);

  middleGap_ = br(0, this);
  column->addWidget(middleGap_);
  column->addWidget(new Spinner(36, this), 0, Qt::AlignHCenter);
  column->addStretch(1);

  timer_.setSingleShot(true);
  // Precise: a coarse timer may fire a little early, and the two seconds are
  // a promise to the eye.
  timer_.setTimerType(Qt::PreciseTimer);
  // The timer's timeout is forwarded directly as finished, so the signal fires once per splash.
  connect(&timer_, &QTimer::timeout, this, &Splash::finished);
}

void Splash::showEvent(QShowEvent* event) {
  // The timer starts only on the first show: hiding the splash and showing it again does not
  // restart the two seconds.
  if (!started_) {
    started_ = true;
    timer_.start(kDurationMs);
  }
  QWidget::showEvent(event);
}

void Splash::resizeEvent(QResizeEvent* event) {
  // At a height of 700, for example, the top gap is 140 and the middle gap is 70.
  topGap_->setFixedHeight(qRound(height() * 0.20));
  middleGap_->setFixedHeight(qRound(height() * 0.10));
  QWidget::resizeEvent(event);
}
