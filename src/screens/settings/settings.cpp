#include "screens/settings/settings.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "constants/colors.h"
#include "screens/placeholder.h"
#include "screens/settings/store_settings.h"

namespace {
constexpr int kEntryPadding = 15;
constexpr int kEntryIcon = 24;
constexpr int kEntryTextSize = 16;
}  // namespace

SettingsMenuEntry::SettingsMenuEntry(const QString& name, Icon icon, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setText(name);
  setAccessibleName(name);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsMenuEntry::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

QFont SettingsMenuEntry::nameFont() const {
  QFont f = font();
  f.setPixelSize(kEntryTextSize);
  f.setWeight(QFont::Medium);
  return f;
}

QColor SettingsMenuEntry::foreground() const { return selected_ ? QColor(Qt::white) : QColor(Qt::black); }

QColor SettingsMenuEntry::background() const {
  if (selected_) return primaryColor;
  QColor c = primaryColor;
  c.setAlpha(isDown() ? 70 : (underMouse() || hasFocus()) ? 55 : 40);
  return c;
}

QSize SettingsMenuEntry::sizeHint() const {
  const QFontMetrics fm(nameFont());
  return QSize(230, 2 * kEntryPadding + std::max(kEntryIcon, fm.height()));
}

void SettingsMenuEntry::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background());
  p.drawRoundedRect(QRectF(rect()), 10, 10);
  const QColor fg = foreground();
  const QRectF inner = QRectF(rect()).adjusted(kEntryPadding, kEntryPadding, -kEntryPadding, -kEntryPadding);
  paintIcon(p, icon_, QRectF(inner.left(), inner.center().y() - kEntryIcon / 2.0, kEntryIcon, kEntryIcon), fg);
  const QFont f = nameFont();
  p.setFont(f);
  p.setPen(fg);
  const QRectF textRect = inner.adjusted(kEntryIcon + 10, 0, 0, 0);
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsPage"));
  auto placeholder = [](const QString& name, Icon icon) {
    return [name, icon] { return new Placeholder(name, icon); };
  };
  entries_ = {
      {QStringLiteral("Store"), Icon::Storefront, [] { return new StoreSettings; }},
      {QStringLiteral("Categories"), Icon::Category, placeholder(QStringLiteral("Categories"), Icon::Category)},
      {QStringLiteral("Invoice"), Icon::Receipt, placeholder(QStringLiteral("Invoice"), Icon::Receipt)},
      {QStringLiteral("Tax"), Icon::Percent, placeholder(QStringLiteral("Tax"), Icon::Percent)},
      {QStringLiteral("Print"), Icon::Printer, placeholder(QStringLiteral("Print"), Icon::Printer)},
      {QStringLiteral("Price & Discount"), Icon::CreditScore,
       placeholder(QStringLiteral("Price & Discount"), Icon::CreditScore)},
      // The same store form again, reading and writing the same keys.
      {QStringLiteral("App Settings"), Icon::Apps, [] { return new StoreSettings; }},
  };

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(40, 20, 40, 20);
  row->setSpacing(30);

  auto* menu = new QWidget(this);
  menu->setObjectName(QStringLiteral("settingsMenu"));
  menu->setFixedWidth(230);
  auto* menuColumn = new QVBoxLayout(menu);
  menuColumn->setContentsMargins(0, 0, 0, 0);
  menuColumn->setSpacing(10);
  for (const Entry& e : entries_) {
    auto* button = new SettingsMenuEntry(e.name, e.icon, menu);
    button->setObjectName(QStringLiteral("settingsEntry:") + e.name);
    connect(button, &QAbstractButton::clicked, this, [this, name = e.name] {
      auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.name == name; });
      select(int(it - entries_.begin()));
    });
    buttons_.push_back(button);
    menuColumn->addWidget(button);
  }
  menuColumn->addStretch(1);
  row->addWidget(menu);

  panel_ = new QFrame(this);
  panel_->setObjectName(QStringLiteral("settingsPanel"));
  panel_->setAutoFillBackground(false);
  panel_->setStyleSheet(QStringLiteral("#settingsPanel { background: white; border-radius: 10px; }"));
  panelLayout_ = new QVBoxLayout(panel_);
  panelLayout_->setContentsMargins(20, 20, 20, 20);
  row->addWidget(panel_, 1);

  buttons_[selected_]->setSelected(true);
  showScreen();
}

void SettingsPage::select(int index) {
  if (index < 0 || index >= int(entries_.size()) || index == selected_) return;
  buttons_[selected_]->setSelected(false);
  selected_ = index;
  buttons_[selected_]->setSelected(true);
  showScreen();
}

void SettingsPage::showScreen() {
  if (screen_) {
    screen_->hide();
    panelLayout_->removeWidget(screen_);
    screen_->deleteLater();
  }
  screen_ = entries_[selected_].screen();
  screen_->setParent(panel_);
  panelLayout_->addWidget(screen_);
  screen_->show();
}

void SettingsPage::paintEvent(QPaintEvent*) {
  // A soft grey shadow under the white panel, built from a few translucent
  // rounded layers that grow outwards and sit a little low.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF panel = QRectF(panel_->geometry());
  constexpr int kLayers = 8;
  for (int i = kLayers; i >= 1; --i) {
    const qreal spread = i * 1.2;
    p.setBrush(QColor(0, 0, 0, 5));
    p.drawRoundedRect(panel.translated(0, 3).adjusted(-spread, -spread * 0.5, spread, spread), 10 + spread,
                      10 + spread);
  }
}
