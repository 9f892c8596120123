#include "screens/settings/price_discounts_settings.h"

#include <QLabel>
#include <QVBoxLayout>

#include "components/common/form_item.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/switch.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/settings/save_feedback.h"

PriceDiscountsSettings::PriceDiscountsSettings(AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("priceDiscountsSettings"));
  const PriceDiscountConfigs& price = context.data().priceDiscountConfigs();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(text(QStringLiteral("Pricing Settings"), {.weight = 700, .size = 25}, this));
  column->addWidget(br(20, this));
  manual_ = new Switch(readSetting("allowManualPriceChange", [&] { return price.allowManualPriceChange(); }, false), this);
  manual_->setObjectName(QStringLiteral("allowManualPriceChange"));
  product_ = new Switch(
      readSetting("enableProductLevelDiscounts", [&] { return price.enableProductLevelDiscounts(); }, true), this);
  product_->setObjectName(QStringLiteral("enableProductLevelDiscounts"));
  invoice_ = new Switch(
      readSetting("enableInvoiceLevelDiscounts", [&] { return price.enableInvoiceLevelDiscounts(); }, true), this);
  invoice_->setObjectName(QStringLiteral("enableInvoiceLevelDiscounts"));
  column->addWidget(formRow(manual_, QStringLiteral("Allow Manual Price Change"), this));
  column->addWidget(formRow(product_, QStringLiteral("Enable Product Level Discounts"), this));
  column->addWidget(formRow(invoice_, QStringLiteral("Enable Invoice Level Discounts"), this));
  save_ = new SubmitButton([this] { save(); }, QStringLiteral("Save Changes"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  column->addWidget(save_);
  column->addStretch(1);
}

void PriceDiscountsSettings::save() {
  norv::Completion<settings::SaveResult> saved;
  try {
    saved = context_.data().priceDiscountConfigs().updatePriceSettings(
        {.allowManualPriceChange = manual_->isChecked(),
         .enableProductLevelDiscounts = product_->isChecked(),
         .enableInvoiceLevelDiscounts = invoice_->isChecked()});
  } catch (const std::exception& e) {
    reportNotSaved(this, {QStringLiteral("Pricing Settings")}, QString::fromUtf8(e.what()));
    return;
  }
  static const QHash<QString, QString> labels = {
      {QStringLiteral("allowManualPriceChange"), QStringLiteral("Allow Manual Price Change")},
      {QStringLiteral("enableProductLevelDiscounts"), QStringLiteral("Enable Product Level Discounts")},
      {QStringLiteral("enableInvoiceLevelDiscounts"), QStringLiteral("Enable Invoice Level Discounts")}};
  reportSettingsSave(this, saved, QStringLiteral("Pricing Settings Updated"), labels);
}
