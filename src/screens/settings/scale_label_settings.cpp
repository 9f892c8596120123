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
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/settings/save_feedback.h"

namespace {
OutlinedTextField* field(const QString& label, const QString& value, const char* name, QWidget* parent) {
  auto* f = new OutlinedTextField(label, value, parent);
  f->setObjectName(QString::fromLatin1(name));
  f->lineEdit()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Edit"));
  return f;
}
}  // namespace

ScaleLabelSettings::ScaleLabelSettings(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("scaleLabelSettings"));
  const ScaleLabelConfigs& scale = context.data().scaleLabelConfigs();
  auto* row = new QHBoxLayout(this);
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
  preset_->addItem(QStringLiteral("Preset..."));
  for (const auto& p : ScaleLabelConfigs::presets()) preset_->addItem(p.name);
  connect(preset_, &QComboBox::activated, this, [this](int index) {
    if (index > 0) applyPreset(index - 1);
  });
  col->addWidget(formItem(preset_, this));

  auto number = [](qint64 v) { return QString::number(v); };
  weightPrefixes_ = field(QStringLiteral("Weight Prefixes"),
                          readSetting("scaleWeightPrefixes", [&] { return scale.scaleWeightPrefixes(); }, QString()),
                          "scaleWeightPrefixes", this);
  pricePrefixes_ = field(QStringLiteral("Price Prefixes"),
                         readSetting("scalePricePrefixes", [&] { return scale.scalePricePrefixes(); }, QString()),
                         "scalePricePrefixes", this);
  itemDigits_ = field(QStringLiteral("Item Code Digits"),
                      number(readSetting("scaleItemDigits", [&] { return scale.scaleItemDigits(); }, qint64(5))),
                      "scaleItemDigits", this);
  weightDecimals_ =
      field(QStringLiteral("Weight Decimals"),
            number(readSetting("scaleWeightDecimals", [&] { return scale.scaleWeightDecimals(); }, qint64(3))),
            "scaleWeightDecimals", this);
  priceDecimals_ =
      field(QStringLiteral("Price Decimals"),
            number(readSetting("scalePriceDecimals", [&] { return scale.scalePriceDecimals(); }, qint64(2))),
            "scalePriceDecimals", this);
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
  auto whole = [&](OutlinedTextField* f, const QString& label) {
    bool ok = false;
    const qint64 v = f->text().trimmed().toLongLong(&ok);
    if (!ok) notNumbers << label;
    return v;
  };
  const qint64 item = whole(itemDigits_, QStringLiteral("Item Code Digits"));
  const qint64 weight = whole(weightDecimals_, QStringLiteral("Weight Decimals"));
  const qint64 price = whole(priceDecimals_, QStringLiteral("Price Decimals"));
  if (!notNumbers.isEmpty()) {
    // Nothing of the page is stored while a number field holds no whole number.
    reportNotSaved(this, notNumbers, QStringLiteral("not a whole number"));
    return;
  }
  norv::Completion<settings::SaveResult> saved;
  try {
    saved = context_.data().scaleLabelConfigs().updateScaleSettings({.weightPrefixes = weightPrefixes_->text(),
                                                                     .pricePrefixes = pricePrefixes_->text(),
                                                                     .itemDigits = item,
                                                                     .weightDecimals = weight,
                                                                     .priceDecimals = price});
  } catch (const std::exception& e) {
    reportNotSaved(this, {QStringLiteral("Scale labels")}, QString::fromUtf8(e.what()));
    return;
  }
  static const QHash<QString, QString> labels = {
      {QStringLiteral("scaleWeightPrefixes"), QStringLiteral("Weight Prefixes")},
      {QStringLiteral("scalePricePrefixes"), QStringLiteral("Price Prefixes")},
      {QStringLiteral("scaleItemDigits"), QStringLiteral("Item Code Digits")},
      {QStringLiteral("scaleWeightDecimals"), QStringLiteral("Weight Decimals")},
      {QStringLiteral("scalePriceDecimals"), QStringLiteral("Price Decimals")}};
  reportSettingsSave(this, saved, QStringLiteral("Scale Label Settings Updated"), labels);
}
