/*
 * Keeps the scale-label settings and turns them into the scalelabel::Format the till reads labels
 * by. An update checks the two prefix lists against each other before storing them. format()
 * re-parses the stored texts and clamps the numbers: a text that no longer parses gives an empty
 * list, and out-of-range numbers are pulled into range.
 */
#include "configs/scale_label_configs.h"

#include <algorithm>

#include "configs/setting_keys.h"

using namespace settings;

QString ScaleLabelConfigs::scaleWeightPrefixes() const { return s_.get(keys::scaleWeightPrefixes); }
QString ScaleLabelConfigs::scalePricePrefixes() const { return s_.get(keys::scalePricePrefixes); }
qint64 ScaleLabelConfigs::scaleItemDigits() const { return s_.get(keys::scaleItemDigits); }
qint64 ScaleLabelConfigs::scaleWeightDecimals() const { return s_.get(keys::scaleWeightDecimals); }
qint64 ScaleLabelConfigs::scalePriceDecimals() const { return s_.get(keys::scalePriceDecimals); }

bool ScaleLabelConfigs::scaleWeightPrefixes(const QString& value) { return s_.set(keys::scaleWeightPrefixes, value); }
bool ScaleLabelConfigs::scalePricePrefixes(const QString& value) { return s_.set(keys::scalePricePrefixes, value); }
bool ScaleLabelConfigs::scaleItemDigits(qint64 value) { return s_.set(keys::scaleItemDigits, value); }
bool ScaleLabelConfigs::scaleWeightDecimals(qint64 value) { return s_.set(keys::scaleWeightDecimals, value); }
bool ScaleLabelConfigs::scalePriceDecimals(qint64 value) { return s_.set(keys::scalePriceDecimals, value); }

norv::Completion<SaveResult> ScaleLabelConfigs::updateScaleSettings(const ScaleSettings& s) {
  // A prefix cannot be read as both kinds of label.
  const auto weight = scalelabel::parsePrefixes(s.weightPrefixes);
  const auto price = scalelabel::parsePrefixes(s.pricePrefixes);
  bool overlap = false;
  // Overlap is checked only when both texts parse; a text that fails to parse is refused by its
  // own setter below.
  if (weight && price)
    for (int p : *weight) overlap = overlap || price->contains(p);
  // The batch must exist before the two setter calls so their puts are recorded. On overlap, &&
  // stops before the setter is called, so both prefix keys are answered as refused and neither is
  // written. The three digit counts are still set.
  SettingsStore::Batch batch(s_);
  batch.setter(keys::scaleWeightPrefixes, !overlap && scaleWeightPrefixes(s.weightPrefixes));
  batch.setter(keys::scalePricePrefixes, !overlap && scalePricePrefixes(s.pricePrefixes));
  batch.set(keys::scaleItemDigits, s.itemDigits);
  batch.set(keys::scaleWeightDecimals, s.weightDecimals);
  batch.set(keys::scalePriceDecimals, s.priceDecimals);
  return batch.finish();
}

scalelabel::Format ScaleLabelConfigs::format() const {
  scalelabel::Format f;
  f.weightPrefixes = scalelabel::parsePrefixes(scaleWeightPrefixes()).value_or(QList<int>());
  f.pricePrefixes = scalelabel::parsePrefixes(scalePricePrefixes()).value_or(QList<int>());
  // A prefix found in both stored lists is kept only as a price prefix.
  for (int p : f.pricePrefixes) f.weightPrefixes.removeAll(p);
  // The clamps match the setters' ranges: a stored 9 reads as 6, and a stored -1 for decimals
  // reads as 0.
  f.itemDigits = static_cast<int>(std::clamp<qint64>(scaleItemDigits(), 4, 6));
  f.weightDecimals = static_cast<int>(std::clamp<qint64>(scaleWeightDecimals(), 0, 5));
  f.priceDecimals = static_cast<int>(std::clamp<qint64>(scalePriceDecimals(), 0, 5));
  return f;
}

// Each ScaleSettings is filled in field order: weight prefixes, price prefixes, item digits,
// weight decimals, price decimals. No stored setting is read.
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
