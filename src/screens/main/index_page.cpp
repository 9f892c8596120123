/*
 * Builds the main page: a top bar with the logo and one button per section, above a ScreenHost
 * that holds the six sections as name, icon and factory entries. A button click looks up its
 * section's index by name and asks the host to select it. The host's selectionChanged then
 * re-marks the buttons and is passed on as the page's own signal. Buttons are created in the
 * host's entry order, so a button's position in buttons_ equals its section's index.
 */
#include "screens/main/index_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "components/common/assets.h"
#include "components/common/colors.h"
#include "components/common/labelled_icon_button.h"
#include "screens/app_context.h"
#include "screens/billing/billing.h"
#include "screens/products/products.h"
#include "screens/customers/index.h"
#include "screens/reports/reports.h"
#include "screens/sales/index.h"
#include "screens/settings/settings.h"

IndexPage::IndexPage(AppContext& context, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("indexPage"));
  loadAssets();
  // Each factory captures the context's address, so a screen built at any later time reaches this
  // same context.
  AppContext* ctx = &context;
  host_ = new ScreenHost(
      {
          {QStringLiteral("Billing"), Icon::TableChart, [ctx] { return static_cast<QWidget*>(new Billing(*ctx)); }},
          {QStringLiteral("Sales"), Icon::Checklist, [ctx] { return static_cast<QWidget*>(new SalesIndex(*ctx)); }},
          {QStringLiteral("Products"), Icon::Category, [ctx] { return static_cast<QWidget*>(new Products(*ctx)); }},
          {QStringLiteral("Customers"), Icon::People,
           [ctx] { return static_cast<QWidget*>(new CustomersIndex(*ctx)); }},
          {QStringLiteral("Reports"), Icon::BarChart, [ctx] { return static_cast<QWidget*>(new SalesReports(*ctx)); }},
          {QStringLiteral("Settings"), Icon::Gear, [ctx] { return static_cast<QWidget*>(new SettingsPage(*ctx)); }},
      },
      this);
  host_->setObjectName(QStringLiteral("sectionBody"));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("topBar"));
  bar->setAutoFillBackground(true);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, topBarColor);
  bar->setPalette(pal);
  auto* row = new QHBoxLayout(bar);
  // The buttons bring their own 10 of margin on each side.
  row->setContentsMargins(20, 10, 20 - LabelledIconButton::kMargin, 10);
  row->setSpacing(0);

  auto* logo = new QLabel(bar);
  logo->setObjectName(QStringLiteral("topLogo"));
  logo->setPixmap(pictureAtHeight(QStringLiteral(":/assets/images/top-logo.png"), 40, devicePixelRatioF()));
  logo->setFixedHeight(40);
  row->addWidget(logo, 0, Qt::AlignVCenter);
  row->addStretch(1);

  for (const ScreenHost::Entry& s : host_->entries()) {
    // The lambda keeps the section's name and asks the host for the matching index on each click,
    // instead of storing the loop position.
    auto* button = new LabelledIconButton(
        s.name, s.icon, [this, name = s.name] { host_->select(host_->indexOf(name)); }, false, bar);
    button->setObjectName(QStringLiteral("section:") + s.name);
    buttons_.push_back(button);
    row->addWidget(button, 0, Qt::AlignVCenter);
  }
  column->addWidget(bar);
  column->addWidget(host_, 1);

  connect(host_, &ScreenHost::selectionChanged, this, [this](int index) {
    // Only the button at `index` is marked; an index outside 0 to 5 leaves every button unmarked.
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setSelected(int(i) == index);
    Q_EMIT selectionChanged(index);
  });
  // The first section is marked before the host starts; buttons_ cannot be empty here, since six
  // entries are given above.
  buttons_[0]->setSelected(true);
  host_->start();
}
