/*
 * Wraps a frameless QLineEdit in a widget that paints the outline, label and trailing icon around
 * it. The child edit holds the text and the focus; this widget lays the edit out inside the
 * outline. It repaints on focus, text, hover and enabled changes, because paintEvent reads all of
 * these to choose colours, pen width and where the label sits.
 */
#include "components/widgets/outlined_text_field.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "components/common/colors.h"

namespace {
constexpr int kHeight = 64;  // whole field, room for the risen label included
constexpr int kPadX = 16;    // text inset from the outline
constexpr int kIconSize = 22;
constexpr qreal kRadius = 8;
constexpr int kTextSize = 16;
constexpr int kFloatingLabelSize = 12;
const QColor kOutline{114, 121, 111};
const QColor kOnSurface{25, 29, 23};
const QColor kOnSurfaceVariant{66, 73, 64};
}  // namespace

OutlinedTextField::OutlinedTextField(const QString& label, const QString& text, QWidget* parent)
    : QWidget(parent), label_(label), edit_(new QLineEdit(text, this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The hover attribute makes Qt repaint on mouse enter and leave, which the hover border colour
  // depends on.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::IBeamCursor);
  edit_->setFrame(false);
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  // The edit draws only its text; the border and background come from paintEvent.
  edit_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"));
  QFont f = edit_->font();
  f.setPixelSize(kTextSize);
  edit_->setFont(f);
  // Focus changes on the edit alter the border and label colour, so they are watched here. The
  // textChanged connection below repaints so the label can rise or fall.
  edit_->installEventFilter(this);
  // Giving this widget focus passes it on to the edit.
  setFocusProxy(edit_);
  connect(edit_, &QLineEdit::textChanged, this, [this] { update(); });
  layoutEdit();
}

void OutlinedTextField::setTrailingIcon(Icon icon) {
  trailing_ = icon;
  layoutEdit();
  update();
}

bool OutlinedTextField::isLabelFloating() const { return edit_->hasFocus() || !edit_->text().isEmpty(); }

QSize OutlinedTextField::sizeHint() const { return QSize(280, kHeight); }
QSize OutlinedTextField::minimumSizeHint() const { return QSize(120, kHeight); }

QRectF OutlinedTextField::outlineRect() const {
  // For a height of 64 this runs from y 8 to y 63 (55 tall), keeping one pixel free on the left
  // and right.
  return QRectF(1, kOutlineTop, width() - 2, height() - kOutlineTop - 1);
}

QFont OutlinedTextField::labelFont(bool floating) const {
  QFont f = font();
  f.setPixelSize(floating ? kFloatingLabelSize : kTextSize);
  if (floating) f.setWeight(QFont::Medium);
  return f;
}

void OutlinedTextField::layoutEdit() {
  const QRectF o = outlineRect();
  const int editHeight = 28;
  // The right inset is the padding plus room for the icon and an 8-pixel gap. At width 280 with an
  // icon, the edit is 280 - 16 - 46 = 218 wide. The 28-high edit is centred on the outline: a
  // centre of 35.5 gives a top of 22.
  int right = kPadX + (trailing_ != Icon::None ? kIconSize + 8 : 0);
  edit_->setGeometry(kPadX, qRound(o.center().y() - editHeight / 2.0), width() - kPadX - right, editHeight);
}

void OutlinedTextField::resizeEvent(QResizeEvent* event) {
  layoutEdit();
  QWidget::resizeEvent(event);
}

void OutlinedTextField::mousePressEvent(QMouseEvent* event) {
  // Clicks on the outline or label outside the edit still put the cursor in the edit.
  edit_->setFocus(Qt::MouseFocusReason);
  QWidget::mousePressEvent(event);
}

bool OutlinedTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

void OutlinedTextField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

void OutlinedTextField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  const bool enabled = isEnabled();
  const bool focused = edit_->hasFocus();
  const bool floating = isLabelFloating();
  QColor border = focused ? primaryColor : (underMouse() ? kOnSurface : kOutline);
  QColor labelColour = focused ? primaryColor : kOnSurfaceVariant;
  if (!enabled) {
    border = QColor(25, 29, 23, 40);
    labelColour = QColor(25, 29, 23, 97);
  }
  const qreal penWidth = focused ? 2 : 1;

  const QFont lf = labelFont(floating);
  const QFontMetricsF fm(lf);
  // Insetting by half the pen keeps the stroke inside. Unfocused, the top line spans 7.5 to 8.5;
  // focused, the top inset grows to 8.5 and the 2-pixel line spans 7.5 to 9.5. The outer edge
  // therefore stays put and the thicker line grows inward.
  const QRectF o = outlineRect().adjusted(penWidth / 2, penWidth / 2 - 0.5, -penWidth / 2, -penWidth / 2);

  // Risen label: cut a gap in the top edge of the outline for it.
  QRectF labelRect;
  if (floating && !label_.isEmpty()) {
    const qreal w = fm.horizontalAdvance(label_);
    // The gap starts 4 pixels left of the text inset, is 8 pixels wider than the label, and is
    // centred vertically on the outline's top edge.
    labelRect = QRectF(kPadX - 4, kOutlineTop - fm.height() / 2, w + 8, fm.height());
    QPainterPath clip;
    clip.addRect(rect());
    QPainterPath gap;
    gap.addRect(labelRect);
    // The clip is the whole widget minus the gap, so only the outline is interrupted.
    p.setClipPath(clip.subtracted(gap));
  }
  p.setPen(QPen(border, penWidth));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(o, kRadius, kRadius);
  // Clipping is switched off before the label and icon are drawn.
  p.setClipping(false);

  p.setFont(lf);
  p.setPen(labelColour);
  if (floating) {
    if (!label_.isEmpty()) p.drawText(labelRect, Qt::AlignCenter, label_);
  } else {
    // When not floating, the label stands where the text goes and is elided to the edit's width.
    // The edit is empty then, so the two don't overlap.
    const QRectF at(edit_->geometry());
    p.drawText(at, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(label_, Qt::ElideRight, at.width()));
  }

  if (trailing_ != Icon::None) {
    // The icon is centred vertically on the outline and sits kPadX from the right edge.
    const QRectF iconRect(width() - kPadX - kIconSize, o.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
    paintIcon(p, trailing_, iconRect, enabled ? kOnSurfaceVariant : QColor(25, 29, 23, 97));
  }
}
