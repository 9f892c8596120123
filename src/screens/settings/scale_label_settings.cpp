/*
 * Builds the scale label page as a scrolling form of five fields read from the scale label
 * configs, with a preset box above them and a save button below. Choosing a preset only rewrites
 * the fields' text. save parses the three numeric fields and refuses the whole save if any is not
 * a whole number; otherwise it passes all five values in one update and reports the completion
 * through reportSettingsSave. Each field starts from its stored value, or from the setting's
 * fallback when the getter throws.
 */
#include "screens/settings/scale_label_settings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "components/common/form_item.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/outlined_text_field.h"
#include "configs/scale_label_configs.h"
#include "configs/setting_keys.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/settings/save_feedback.h"

using namespace settings;

ScaleLabelSettings::ScaleLabelSettings(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("scaleLabelSettings"));
  const ScaleLabelConfigs& scale = context.data().scaleLabelConfigs();
  // Taller than the panel at the smallest window: the form scrolls.
  QWidget* content = scrollingForm(this, QStringLiteral("scaleForm"));
  // The form sits in a column on the left, and the row's trailing stretch takes the spare width so
  // the column does not widen to fill the panel.
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  auto* col = new QVBoxLayout();
  col->setSpacing(0);
  col->addWidget(text(QStringLiteral("Scale labels"), {.weight = 700, .size = 25}, this));
  col->addWidget(br(10, this));
  col->addWidget(text(QStringLiteral("EAN-13 labels: prefix, item code, weight or price, check digit. "
                                     "A product whose barcode is the whole code is found first."),
                      {.size = 13}, this));
  col->addWidget(br(20, this));

  preset_ = new QComboBox(this);
  preset_->setObjectName(QStringLiteral("scalePreset"));
  // Item 0 is a prompt and not a preset, so each combo index is the preset index plus one.
  preset_->addItem(QStringLiteral("Preset..."));
  for (const auto& p : ScaleLabelConfigs::presets()) preset_->addItem(p.name);
  // activated fires on every user choice, including the current item again, so a preset can be
  // reapplied after edits. The prompt at index 0 does nothing.
  connect(preset_, &QComboBox::activated, this, [this](int index) {
    if (index > 0) applyPreset(index - 1);
  });
  col->addWidget(formItem(preset_, this));

  // Numeric settings show as decimal text, so 5 becomes "5".
  auto number = [](qint64 v) { return QString::number(v); };
  weightPrefixes_ =
      settingField(keys::scaleWeightPrefixes,
                   readSetting(keys::scaleWeightPrefixes, [&] { return scale.scaleWeightPrefixes(); }), this);
  pricePrefixes_ =
      settingField(keys::scalePricePrefixes,
                   readSetting(keys::scalePricePrefixes, [&] { return scale.scalePricePrefixes(); }), this);
  itemDigits_ = settingField(keys::scaleItemDigits,
                             number(readSetting(keys::scaleItemDigits, [&] { return scale.scaleItemDigits(); })), this);
  weightDecimals_ =
      settingField(keys::scaleWeightDecimals,
                   number(readSetting(keys::scaleWeightDecimals, [&] { return scale.scaleWeightDecimals(); })), this);
  priceDecimals_ =
      settingField(keys::scalePriceDecimals,
                   number(readSetting(keys::scalePriceDecimals, [&] { return scale.scalePriceDecimals(); })), this);
  for (OutlinedTextField* f : {weightPrefixes_, pricePrefixes_, itemDigits_, weightDecimals_, priceDecimals_})
    col->addWidget(formItem(f, this));
  save_ = new SubmitButton([this] { save(); }, QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  col->addWidget(save_);
  col->addStretch(1);
  row->addLayout(col);
  row->addStretch(1);
}

void ScaleLabelSettings::applyPreset(int index) {
  const auto presets = ScaleLabelConfigs::presets();
  // An out-of-range index is ignored, so a call from outside with -1 or too large a value changes
  // no field.
  if (index < 0 || index >= static_cast<int>(presets.size())) return;
  const auto& s = presets[static_cast<std::size_t>(index)].settings;
  weightPrefixes_->setText(s.weightPrefixes);
  pricePrefixes_->setText(s.pricePrefixes);
  itemDigits_->setText(QString::number(s.itemDigits));
  weightDecimals_->setText(QString::number(s.weightDecimals));
  priceDecimals_->setText(QString::number(s.priceDecimals));
}

void ScaleLabelSettings::save() {
  QStringList notNumbers;
  // Trims the text, then parses it as a base-10 qint64, so " 12 " gives 12 while "1.5" and ""
  // fail. On failure it records the field's label and returns 0, which is never stored because
  // save returns early.
  auto whole = [&](OutlinedTextField* f, const QString& label) {
    bool ok = false;
    const qint64 v = f->text().trimmed().toLongLong(&ok);
    if (!ok) notNumbers << label;
    return v;
  };
  // All three fields are parsed before the check, so one banner names every bad field instead of
  // only the first.
  const qint64 item = whole(itemDigits_, keys::scaleItemDigits.labelText());
  const qint64 weight = whole(weightDecimals_, keys::scaleWeightDecimals.labelText());
  const qint64 price = whole(priceDecimals_, keys::scalePriceDecimals.labelText());
  if (!notNumbers.isEmpty()) {
    // Nothing of the page is stored while a number field holds no whole number.
    reportNotSaved(this, notNumbers, QStringLiteral("not a whole number"));
    return;
  }
  norv::Completion<settings::SaveResult> saved;
  try {
    // If updateScaleSettings throws before any completion exists, the failure is reported under
    // the page's title instead of field by field. The prefix fields are passed exactly as typed,
    // untrimmed.
    saved = context_.data().scaleLabelConfigs().updateScaleSettings({.weightPrefixes = weightPrefixes_->text(),
                                                                     .pricePrefixes = pricePrefixes_->text(),
                                                                     .itemDigits = item,
                                                                     .weightDecimals = weight,
                                                                     .priceDecimals = price});
  } catch (const std::exception& e) {
    reportNotSaved(this, {QStringLiteral("Scale labels")}, QString::fromUtf8(e.what()));
    return;
  }
  // No leftEmpty keys are passed, so every refused or failed key of this page is named.
  reportSettingsSave(this, saved, QStringLiteral("Scale Label Settings Updated"));
}
