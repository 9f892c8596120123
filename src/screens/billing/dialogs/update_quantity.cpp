/*
 * Builds the quantity editor for a bill line: a field between minus and plus buttons, the unit
 * label drawn inside the field, a hidden error label and an Update button. The buttons call step,
 * which reads the field as a Decimal, adds plus or minus one and writes the result back through
 * quantityText. Enter in the field and the Update button both reach update, which checks the upper
 * limit and hands the number to onUpdate at most once. showUpdateQuantityDialog puts the widget in
 * a QDialog that is accepted after the callback has run.
 */
#include "screens/billing/dialogs/update_quantity.h"

#include <QDialog>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "components/common/dialogs.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/decimal_validator.h"
#include "screens/app_context.h"
#include "screens/billing/barcode_listener.h"
#include "utils/decimal.h"

namespace {
const QColor kRed{211, 47, 47};
const QColor kGreen{56, 142, 60};

// The field's number as the decimal it reads as, so that steps stay exact.
std::optional<Decimal> decimalOf(const QString& text) {
  const auto d = Decimal::parse(text.trimmed().toStdString());
  // Text that Decimal::parse refuses yields nothing, and so does a parsed value whose double is
  // infinite or NaN, so callers only ever see finite numbers.
  if (!d || !std::isfinite(d->toDouble())) return std::nullopt;
  return d;
}
}  // namespace

QPushButton* countButton(const QColor& colour, Icon icon, std::function<void()> onPressed, QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setIcon(makeIcon(icon, Qt::white, 22));
  b->setIconSize(QSize(22, 22));
  b->setFixedSize(50, 50);
  // Neither auto-default nor focusable, so pressing a button leaves focus and Enter with the
  // field.
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::PointingHandCursor);
  // The pressed state is the same colour through QColor::darker(115).
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; }"
                                  "QPushButton:pressed { background: %2; }")
                       .arg(colour.name(), colour.darker(115).name()));
  // The button is the connection's context, so the lambda goes away with the button; an empty
  // onPressed makes a press do nothing.
  QObject::connect(b, &QPushButton::clicked, b, [onPressed = std::move(onPressed)] {
    if (onPressed) onPressed();
  });
  return b;
}

QString quantityText(double quantity) {
  // FloatingPointShortest gives the fewest digits that read back as the same double: 1.3 gives
  // "1.3" and 3 gives "3", which becomes "3.0" below.
  QString t = QString::number(quantity, 'f', QLocale::FloatingPointShortest);
  // Non-finite values get no ".0", since their text holds no number to complete.
  if (std::isfinite(quantity) && !t.contains(QLatin1Char('.'))) t += QStringLiteral(".0");
  return t;
}

UpdateQuantityDialogWidget::UpdateQuantityDialogWidget(std::function<void(double)> onUpdate, const QString& unit,
                                                       double quantity, QWidget* parent)
    : QWidget(parent), onUpdate_(std::move(onUpdate)) {
  setObjectName(QStringLiteral("updateQuantity"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 20);
  column->setSpacing(12);
  column->addWidget(text(QStringLiteral("Update Quantity"), {.weight = 700, .size = 20}, this), 0, Qt::AlignHCenter);

  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  minus_ = countButton(
      kRed, Icon::Remove, [this] { step(-1); }, this);
  minus_->setObjectName(QStringLiteral("minusButton"));
  plus_ = countButton(
      kGreen, Icon::Add, [this] { step(1); }, this);
  plus_->setObjectName(QStringLiteral("plusButton"));

  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("quantityField"));
  field_->setFixedSize(100, 50);
  field_->setAlignment(Qt::AlignCenter);
  field_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field_->setText(quantityText(quantity));
  usePriceFormatter(field_);
  excludeFromScans(field_);
  auto* unitLabel = text(unit, {.colour = QColor(117, 117, 117)}, field_);
  unitLabel->setObjectName(QStringLiteral("unitLabel"));
  // The unit sits inside the field's right edge, after the number.
  field_->setTextMargins(4, 0, unitLabel->sizeHint().width() + 6, 0);
  // The label is a child of the 100 by 50 field, so it is placed by hand: a label 30 wide and 16
  // high lands at (64, 17).
  unitLabel->move(100 - unitLabel->sizeHint().width() - 6, (50 - unitLabel->sizeHint().height()) / 2);

  row->addStretch(1);
  row->addWidget(minus_);
  row->addWidget(field_);
  row->addWidget(plus_);
  row->addStretch(1);
  column->addLayout(row);

  // The text spells out kMaxQuantity, so changing one means changing the other.
  error_ = text(QStringLiteral("Quantity cannot be more than 9,999"), {.colour = QColor(211, 47, 47)}, this);
  error_->setObjectName(QStringLiteral("quantityError"));
  error_->hide();
  column->addWidget(error_, 0, Qt::AlignHCenter);
  // Any edit, including one made by step, hides the message again.
  connect(field_, &QLineEdit::textChanged, error_, &QWidget::hide);

  update_ = new SubmitButton([this] { update(); }, QStringLiteral("Update"), this);
  update_->setObjectName(QStringLiteral("updateButton"));
  update_->setAutoDefault(false);
  column->addWidget(update_, 0, Qt::AlignHCenter);
  // Enter is taken before the field sees it: the field reports Enter only
  // for text its formatter accepts, and a step can leave text it does not
  // (a quantity below zero), yet Enter must always mean Update.
  field_->installEventFilter(this);
  field_->setFocus();
  field_->selectAll();
}

std::optional<double> UpdateQuantityDialogWidget::number() const {
  const auto d = decimalOf(field_->text());
  if (!d) return std::nullopt;
  return d->toDouble();
}

void UpdateQuantityDialogWidget::step(int by) {
  // Without a number in the field the buttons start from 0.
  const Decimal next = decimalOf(field_->text()).value_or(Decimal()) + Decimal(by);
  // The exact decimal sum goes back through a double, so a sum of 1.3 shows as "1.3".
  field_->setText(quantityText(next.toDouble()));
}

bool UpdateQuantityDialogWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Both the main Return key and the keypad Enter count; returning true keeps the event from the
    // field.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      update();
      return true;
    }
  }
  // Every other event and watched object takes the normal path.
  return QWidget::eventFilter(watched, event);
}

void UpdateQuantityDialogWidget::update() {
  // After a value has been handed on, further presses and Enter do nothing.
  if (done_) return;
  // Only the upper bound is checked, so 0 or a negative value reaches onUpdate as it stands.
  const double value = number().value_or(1.0);
  // 9999 passes; 9999.5 is refused.
  if (value > kMaxQuantity) {
    error_->show();
    field_->setFocus();
    return;
  }
  // Set before the callback, so an update reached again while onUpdate runs returns at once.
  done_ = true;
  if (onUpdate_) onUpdate_(value);
}

void showUpdateQuantityDialog(AppContext& context, QWidget* parent, std::function<void(double)> onUpdate,
                              const QString& unit, double quantity) {
  // The dialog lives on this stack frame; the widget and layout are its children and go with it.
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("quantityDialog"));
  dialog.setWindowTitle(QStringLiteral("Update Quantity"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  // The QPointer turns null once the dialog is destroyed, so the callback never accepts a dialog
  // that is gone.
  QPointer<QDialog> guard(&dialog);
  auto* widget = new UpdateQuantityDialogWidget(
      [guard, onUpdate = std::move(onUpdate)](double value) {
        // onUpdate runs while the dialog is still open; accept comes after it.
        if (onUpdate) onUpdate(value);
        if (guard) guard->accept();
      },
      unit, quantity, &dialog);
  layout->addWidget(widget);
  context.dialogs().exec(dialog);
}
