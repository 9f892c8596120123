#include "configs/scale_label_configs.h"

#include <algorithm>

QString ScaleLabelConfigs::scaleWeightPrefixes() const {
  return s_.getText("scaleWeightPrefixes", QStringLiteral("20-29"));
}
QString ScaleLabelConfigs::scalePricePrefixes() const { return s_.getText("scalePricePrefixes", QString()); }
qint64 ScaleLabelConfigs::scaleItemDigits() const { return s_.getInt("scaleItemDigits", 5); }
qint64 ScaleLabelConfigs::scaleWeightDecimals() const { return s_.getInt("scaleWeightDecimals", 3); }
qint64 ScaleLabelConfigs::scalePriceDecimals() const { return s_.getInt("scalePriceDecimals", 2); }

bool ScaleLabelConfigs::scaleWeightPrefixes(const QString& value) {
  const auto prefixes = scalelabel::parsePrefixes(value);
  if (!prefixes) return false;
  s_.putText("scaleWeightPrefixes", scalelabel::prefixesText(*prefixes));
  return true;
}

bool ScaleLabelConfigs::scalePricePrefixes(const QString& value) {
  const auto prefixes = scalelabel::parsePrefixes(value);
  if (!prefixes) return false;
  s_.putText("scalePricePrefixes", scalelabel::prefixesText(*prefixes));
  return true;
}

bool ScaleLabelConfigs::scaleItemDigits(qint64 value) {
  if (value < 4 || value > 6) return false;
  s_.putInt("scaleItemDigits", value);
  return true;
}

bool ScaleLabelConfigs::scaleWeightDecimals(qint64 value) {
  if (value < 0 || value > 5) return false;
  s_.putInt("scaleWeightDecimals", value);
  return true;
}

bool ScaleLabelConfigs::scalePriceDecimals(qint64 value) {
  if (value < 0 || value > 5) return false;
  s_.putInt("scalePriceDecimals", value);
  return true;
}

norv::Completion<settings::SaveResult> ScaleLabelConfigs::updateScaleSettings(const ScaleSettings& s) {
  // A prefix cannot be read as both kinds of label.
  const auto weight = scalelabel::parsePrefixes(s.weightPrefixes);
  const auto price = scalelabel::parsePrefixes(s.pricePrefixes);
  bool overlap = false;
  if (weight && price)
    for (int p : *weight) overlap = overlap || price->contains(p);
  settings::SettingsStore::Batch batch(s_);
  batch.setter("scaleWeightPrefixes", !overlap && scaleWeightPrefixes(s.weightPrefixes));
  batch.setter("scalePricePrefixes", !overlap && scalePricePrefixes(s.pricePrefixes));
  batch.setter("scaleItemDigits", scaleItemDigits(s.itemDigits));
  batch.setter("scaleWeightDecimals", scaleWeightDecimals(s.weightDecimals));
  batch.setter("scalePriceDecimals", scalePriceDecimals(s.priceDecimals));
  return batch.finish();
}

scalelabel::Format ScaleLabelConfigs::format() const {
  scalelabel::Format f;
  f.weightPrefixes = scalelabel::parsePrefixes(scaleWeightPrefixes()).value_or(QList<int>());
  f.pricePrefixes = scalelabel::parsePrefixes(scalePricePrefixes()).value_or(QList<int>());
  for (int p : f.pricePrefixes) f.weightPrefixes.removeAll(p);
  f.itemDigits = static_cast<int>(std::clamp<qint64>(scaleItemDigits(), 4, 6));
  f.weightDecimals = static_cast<int>(std::clamp<qint64>(scaleWeightDecimals(), 0, 5));
  f.priceDecimals = static_cast<int>(std::clamp<qint64>(scalePriceDecimals(), 0, 5));
  return f;
}

std::vector<ScaleLabelConfigs::Preset> ScaleLabelConfigs::presets() {
  return {
      {QStringLiteral("Weight labels 20-29: 5-digit item, grams"), {QStringLiteral("20-29"), QString(), 5, 3, 2}},
      {QStringLiteral("Price labels 20-29: 5-digit item, fils"), {QString(), QStringLiteral("20-29"), 5, 3, 2}},
      {QStringLiteral("Weight 20-24, price 25-29: 5-digit item"),
       {QStringLiteral("20-24"), QStringLiteral("25-29"), 5, 3, 2}},
      {QStringLiteral("Weight 21, price 22: 6-digit item, 4-digit value"),
       {QStringLiteral("21"), QStringLiteral("22"), 6, 3, 2}},
      {QStringLiteral("Weight labels 20-29: 4-digit item, 6-digit grams"),
       {QStringLiteral("20-29"), QString(), 4, 3, 2}},
  };
}
