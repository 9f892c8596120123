/*
 * Builds the pricing page as a single column of three switches, each starting from readSetting
 * with a lambda that reads PriceDiscountConfigs. "Save Changes" sends all three switch states
 * together to updatePriceSettings and hands the pending result to reportSettingsSave; flipping a
 * switch alone stores nothing.
 */
#include "screens/settings/price_discounts_settings.h"

#include <QLabel>
#include <QVBoxLayout>

#include "components/common/form_item.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/switch.h"
#include "configs/setting_keys.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/settings/save_feedback.h"

using namespace settings;

PriceDiscountsSettings::PriceDiscountsSettings(AppContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("priceDiscountsSettings"));
  const PriceDiscountConfigs& price = context.data().priceDiscountConfigs();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(text(QStringLiteral("Pricing Settings"), {.weight = 700, .size = 25}, this));
  column->addWidget(br(20, this));
  manual_ =
      settingSwitch(keys::allowManualPriceChange,
                    readSetting(keys::allowManualPriceChange, [&] { return price.allowManualPriceChange(); }), this);
  product_ = settingSwitch(
      keys::enableProductLevelDiscounts,
      readSetting(keys::enableProductLevelDiscounts, [&] { return price.enableProductLevelDiscounts(); }), this);
  invoice_ = settingSwitch(
      keys::enableInvoiceLevelDiscounts,
      readSetting(keys::enableInvoiceLevelDiscounts, [&] { return price.enableInvoiceLevelDiscounts(); }), this);
  // Each switch is paired with its key so the row label is that key's labelText, matching the
  // setting it stores.
  for (const auto& [control, setting] :
       {std::pair{manual_, &keys::allowManualPriceChange}, std::pair{product_, &keys::enableProductLevelDiscounts},
        std::pair{invoice_, &keys::enableInvoiceLevelDiscounts}})
    column->addWidget(formRow(control, setting->labelText(), this));
  save_ = new SubmitButton([this] { save(); }, QStringLiteral("Save Changes"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  column->addWidget(save_);
  column->addStretch(1);
}

void PriceDiscountsSettings::save() {
  norv::Completion<settings::SaveResult> saved;
  // A throw while starting the update is reported under the page title and the pending result is
  // never reported.
  try {
    saved = context_.data().priceDiscountConfigs().updatePriceSettings(
        {.allowManualPriceChange = manual_->isChecked(),
         .enableProductLevelDiscounts = product_->isChecked(),
         .enableInvoiceLevelDiscounts = invoice_->isChecked()});
  } catch (const std::exception& e) {
    reportNotSaved(this, {QStringLiteral("Pricing Settings")}, QString::fromUtf8(e.what()));
    return;
  }
  reportSettingsSave(this, saved, QStringLiteral("Pricing Settings Updated"));
}
