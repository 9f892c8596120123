/*
 * Shows a timed banner as a child of a window: snack deletes any banner already there, and the new
 * SnackBanner lays out its icon and text, sizes itself with place and starts a single-shot timer
 * that hides and deletes it. An event filter on the window calls place again on every resize,
 * keeping the banner centred at the bottom.
 */
#include "components/common/snack.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "components/common/colors.h"

namespace {
// Paddings inside the coloured face; they set the layout margins and also enter the natural width
// in place.
constexpr int kPadLeft = 20, kPadTop = 10, kPadRight = 20, kPadBottom = 15;
constexpr int kIconSize = 24;
constexpr int kTextSize = 15;
}  // namespace

SnackBanner::SnackBanner(QWidget* window, const QString& message, const QColor& colour, const QIcon& icon)
    : QWidget(window), colour_(colour), hasIcon_(!icon.isNull()) {
  setObjectName(QStringLiteral("snack"));
  // Mouse events pass to the widgets underneath, so the banner never blocks a click.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPadLeft, kPadTop, kPadRight, kPadBottom);
  row->setSpacing(12);
  if (hasIcon_) {
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("snackIcon"));
    iconLabel->setPixmap(icon.pixmap(kIconSize, kIconSize));
    iconLabel->setFixedSize(kIconSize, kIconSize);
    row->addWidget(iconLabel, 0, Qt::AlignVCenter);
  }
  text_ = new QLabel(message, this);
  text_->setObjectName(QStringLiteral("snackText"));
  // Plain text, so markup characters in a message show as typed.
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  QFont f = text_->font();
  f.setPixelSize(kTextSize);
  f.setWeight(QFont::Medium);
  text_->setFont(f);
  QPalette pal = text_->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  text_->setPalette(pal);
  row->addWidget(text_, 1, Qt::AlignVCenter);

  // The window is the parent, so this filter sees its resizes; Qt removes the filter when the
  // banner is deleted.
  window->installEventFilter(this);
  life_.setSingleShot(true);
  life_.setTimerType(Qt::PreciseTimer);
  connect(&life_, &QTimer::timeout, this, [this] {
    hide();
    deleteLater();
  });
  place();
  show();
  raise();
  life_.start(kLifetimeMs);
}

QString SnackBanner::message() const { return text_->text(); }

void SnackBanner::place() {
  QWidget* w = parentWidget();
  if (!w) return;
  // Width cap is the smaller of 30 % of the window and the window less 20 on each side: a
  // 200-pixel window gives min(60, 160) = 60.
  const int cap = std::min(int(w->width() * kMaxWidthFraction), w->width() - 2 * kOuterMargin);
  const QFontMetrics fm(text_->font());
  // Natural width is the one-line text plus paddings and 2 pixels of slack, plus the icon and its
  // 12-pixel gap; longer text is capped and wraps.
  int natural = kPadLeft + kPadRight + fm.horizontalAdvance(text_->text()) + 2;
  if (hasIcon_) natural += kIconSize + 12;
  const int width = std::max(0, std::min(natural, cap));
  // Height comes from the layout at the chosen width, so wrapped text gets its extra lines.
  const int height = std::max(layout()->heightForWidth(width), layout()->minimumSize().height());
  setGeometry((w->width() - width) / 2, w->height() - kOuterMargin - height, width, height);
}

bool SnackBanner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void SnackBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour_);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}

QPointer<SnackBanner> snack(QWidget* context, const QString& message, std::optional<QColor> colour, const QIcon& icon) {
  // Without a context the active window is used; with no window at all nothing is shown and null
  // is returned.
  QWidget* window = context ? context->window() : QApplication::activeWindow();
  if (!window) return nullptr;
  // One banner per window: a new one takes the place of the one shown.
  for (SnackBanner* old : window->findChildren<SnackBanner*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
  return new SnackBanner(window, message, colour.value_or(primaryColor), icon);
}
