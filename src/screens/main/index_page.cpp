#include "screens/main/index_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

#include "components/common/assets.h"
#include "components/common/labelled_icon_button.h"
#include "constants/colors.h"
#include "screens/placeholder.h"
#include "screens/settings/settings.h"

IndexPage::IndexPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("indexPage"));
  loadAssets();
  sections_ = {
      {QStringLiteral("Billing"), Icon::TableChart},
      {QStringLiteral("Sales"), Icon::Checklist},
      {QStringLiteral("Products"), Icon::Category},
      {QStringLiteral("Customers"), Icon::People},
      {QStringLiteral("Reports"), Icon::BarChart},
      {QStringLiteral("Settings"), Icon::Gear},
  };
  // Screens at the same indexes as the sections.
  auto placeholder = [](const Section& s) -> ScreenFactory {
    return [s] { return new Placeholder(s.label, s.icon); };
  };
  screens_ = {
      placeholder(sections_[0]),
      placeholder(sections_[1]),
      placeholder(sections_[2]),
      placeholder(sections_[3]),
      placeholder(sections_[4]),
      [] { return new SettingsPage; },
  };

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

  for (const Section& s : sections_) {
    auto* button = new LabelledIconButton(
        s.label, s.icon,
        [this, label = s.label] {
          auto it = std::find_if(sections_.begin(), sections_.end(),
                                 [&](const Section& e) { return e.label == label; });
          select(int(it - sections_.begin()));
        },
        false, bar);
    button->setObjectName(QStringLiteral("section:") + s.label);
    buttons_.push_back(button);
    row->addWidget(button, 0, Qt::AlignVCenter);
  }
  column->addWidget(bar);

  auto* bodyHolder = new QWidget(this);
  bodyHolder->setObjectName(QStringLiteral("sectionBody"));
  body_ = new QVBoxLayout(bodyHolder);
  body_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(bodyHolder, 1);

  buttons_[selected_]->setSelected(true);
  showScreen();
}

void IndexPage::select(int index) {
  if (index < 0 || index >= int(sections_.size()) || index == selected_) return;
  buttons_[selected_]->setSelected(false);
  selected_ = index;
  buttons_[selected_]->setSelected(true);
  showScreen();
  Q_EMIT selectionChanged(index);
}

void IndexPage::showScreen() {
  if (screen_) {
    screen_->hide();
    body_->removeWidget(screen_);
    screen_->deleteLater();
  }
  screen_ = screens_[selected_]();
  screen_->setParent(body_->parentWidget());
  body_->addWidget(screen_);
  screen_->show();
}
