/*
 * Draws the settings menu entries and assembles the settings page: a fixed-width scrolling column
 * of entries beside a white panel whose ScreenHost shows the chosen screen. Each host entry pairs
 * a name and icon with a factory that builds its screen from the shared AppContext. One menu
 * button is made per entry in the same order, so button and host indices match. A click selects by
 * name through the host, and the host's selectionChanged signal then moves the highlight.
 * paintEvent draws a layered shadow behind the panel.
 */
#include "screens/settings/settings.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "components/common/colors.h"
#include "screens/settings/backup_settings.h"
#include "screens/settings/categories.h"
#include "screens/settings/invoice_settings.h"
#include "screens/settings/price_discounts_settings.h"
#include "screens/settings/print_settings.h"
#include "screens/settings/scale_label_settings.h"
#include "screens/settings/store_settings.h"
#include "screens/settings/tax_settings.h"

namespace {
// sizeHint and paintEvent share these values, so the measured height and the drawn layout agree.
constexpr int kEntryPadding = 15;
constexpr int kEntryIcon = 24;
constexpr int kEntryTextSize = 16;
}  // namespace

SettingsMenuEntry::SettingsMenuEntry(const QString& name, Icon icon, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setText(name);
  setAccessibleName(name);
  // WA_Hover makes the widget repaint when the mouse enters or leaves, which the hover tint in
  // background() relies on.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsMenuEntry::setSelected(bool selected) {
  // Skips the repaint when the state does not change.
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
  // While pressed the alpha is 70, when hovered or focused it is 55, otherwise 40, so a press wins
  // over hover.
  c.setAlpha(isDown() ? 70 : (underMouse() || hasFocus()) ? 55 : 40);
  return c;
}

QSize SettingsMenuEntry::sizeHint() const {
  const QFontMetrics fm(nameFont());
  // The height is twice the padding plus the taller of icon and text: a font 19 pixels high gives
  // 30 + 24 = 54. The width of 230 matches the menu column's fixed width.
  return QSize(230, 2 * kEntryPadding + std::max(kEntryIcon, fm.height()));
}

void SettingsMenuEntry::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background());
  p.drawRoundedRect(QRectF(rect()), 10, 10);
  const QColor fg = foreground();
  // inner is the rect less 15 on each side, and the icon is centred on inner's vertical middle at
  // its left edge.
  const QRectF inner = QRectF(rect()).adjusted(kEntryPadding, kEntryPadding, -kEntryPadding, -kEntryPadding);
  paintIcon(p, icon_, QRectF(inner.left(), inner.center().y() - kEntryIcon / 2.0, kEntryIcon, kEntryIcon), fg);
  const QFont f = nameFont();
  p.setFont(f);
  p.setPen(fg);
  // The text starts after the icon and a gap of 10, and it is elided with an ellipsis when too
  // wide for what remains.
  const QRectF textRect = inner.adjusted(kEntryIcon + 10, 0, 0, 0);
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textRect.width())));
}

SettingsPage::SettingsPage(AppContext& context, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsPage"));
  // The factories run later, so they capture a pointer to the context, which must outlive the
  // page. storeForm is shared by two entries.
  AppContext* ctx = &context;
  auto storeForm = [ctx] { return static_cast<QWidget*>(new StoreSettings(*ctx)); };

  panel_ = new QFrame(this);
  panel_->setObjectName(QStringLiteral("settingsPanel"));
  panel_->setAutoFillBackground(false);
  panel_->setStyleSheet(QStringLiteral("#settingsPanel { background: white; border-radius: 10px; }"));
  // This list's order sets the menu's order and the indices that select() takes.
  host_ = new ScreenHost(
      {
          {QStringLiteral("Store"), Icon::Storefront, storeForm},
          {QStringLiteral("Categories"), Icon::Category,
           [ctx] { return static_cast<QWidget*>(new CategorySettings(*ctx)); }},
          {QStringLiteral("Invoice"), Icon::Receipt,
           [ctx] { return static_cast<QWidget*>(new InvoiceSettings(*ctx)); }},
          {QStringLiteral("Tax"), Icon::Percent, [ctx] { return static_cast<QWidget*>(new TaxSettings(*ctx)); }},
          {QStringLiteral("Print"), Icon::Printer, [ctx] { return static_cast<QWidget*>(new PrintSettings(*ctx)); }},
          {QStringLiteral("Price & Discount"), Icon::CreditScore,
           [ctx] { return static_cast<QWidget*>(new PriceDiscountsSettings(*ctx)); }},
          {QStringLiteral("Scale labels"), Icon::Inventory,
           [ctx] { return static_cast<QWidget*>(new ScaleLabelSettings(*ctx)); }},
          {QStringLiteral("Backup"), Icon::Save, [ctx] { return static_cast<QWidget*>(new BackupSettings(*ctx)); }},
          // The same store form again, reading and writing the same keys.
          {QStringLiteral("App Settings"), Icon::Apps, storeForm},
      },
      panel_);
  host_->setObjectName(QStringLiteral("settingsHost"));
  auto* panelLayout = new QVBoxLayout(panel_);
  panelLayout->setContentsMargins(20, 20, 20, 20);
  panelLayout->addWidget(host_);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(40, 20, 40, 20);
  row->setSpacing(30);

  // The entries scroll when the window is too short for all of them.
  auto* menuScroll = new QScrollArea(this);
  menuScroll->setObjectName(QStringLiteral("settingsMenuScroll"));
  menuScroll->setFrameShape(QFrame::NoFrame);
  menuScroll->setWidgetResizable(true);
  menuScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  menuScroll->viewport()->setAutoFillBackground(false);
  menuScroll->setFixedWidth(230);
  auto* menu = new QWidget(menuScroll);
  menu->setObjectName(QStringLiteral("settingsMenu"));
  auto* menuColumn = new QVBoxLayout(menu);
  menuColumn->setContentsMargins(0, 0, 0, 0);
  menuColumn->setSpacing(10);
  for (const ScreenHost::Entry& e : host_->entries()) {
    auto* button = new SettingsMenuEntry(e.name, e.icon, menu);
    button->setObjectName(QStringLiteral("settingsEntry:") + e.name);
    // Only the name is captured, and it becomes an index through indexOf at click time.
    connect(button, &QAbstractButton::clicked, this, [this, name = e.name] { host_->select(host_->indexOf(name)); });
    buttons_.push_back(button);
    menuColumn->addWidget(button);
  }
  menuColumn->addStretch(1);
  menuScroll->setWidget(menu);
  row->addWidget(menuScroll);
  row->addWidget(panel_, 1);

  connect(host_, &ScreenHost::selectionChanged, this, [this](int index) {
    // Buttons were appended in entries() order, so button i is host entry i and exactly the
    // matching one is highlighted.
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(int(i) == index);
  });
  // Index 0 is Store, the entry the page starts on, and its highlight is set here directly.
  buttons_[0]->setSelected(true);
  host_->start();
}

void SettingsPage::paintEvent(QPaintEvent*) {
  // A soft grey shadow under the white panel, built from a few translucent
  // rounded layers that grow outwards and sit a little low.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The panel is a direct child of this widget, so its geometry is already in this widget's
  // coordinates.
  const QRectF panel = QRectF(panel_->geometry());
  constexpr int kLayers = 8;
  // Eight layers of alpha 5 are drawn from widest to narrowest, and their overlap makes the shadow
  // darkest next to the panel. The widest reaches 9.6 sideways and 4.8 up, with everything shifted
  // 3 down, and each layer's corner radius grows with its spread.
  for (int i = kLayers; i >= 1; --i) {
    const qreal spread = i * 1.2;
    p.setBrush(QColor(0, 0, 0, 5));
    p.drawRoundedRect(panel.translated(0, 3).adjusted(-spread, -spread * 0.5, spread, spread), 10 + spread,
                      10 + spread);
  }
}
