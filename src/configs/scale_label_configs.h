// How the till reads labels printed by a shop scale (see
// utils/scale_label.h), in the main box (see StoreConfigs for the
// getter/setter rules).
#pragma once

#include <QString>

#include <vector>

#include "configs/settings_values.h"
#include "utils/scale_label.h"

class ScaleLabelConfigs {
 public:
  explicit ScaleLabelConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  QString scaleWeightPrefixes() const;  // "20-29"
  QString scalePricePrefixes() const;   // ""
  qint64 scaleItemDigits() const;       // 5
  qint64 scaleWeightDecimals() const;   // 3 (grams)
  qint64 scalePriceDecimals() const;    // 2 (fils)

  bool scaleWeightPrefixes(const QString& value);  // refused unless parsePrefixes reads it
  bool scalePricePrefixes(const QString& value);   // likewise
  bool scaleItemDigits(qint64 value);              // 4 to 6
  bool scaleWeightDecimals(qint64 value);          // 0 to 5
  bool scalePriceDecimals(qint64 value);           // 0 to 5

  struct ScaleSettings {
    QString weightPrefixes;
    QString pricePrefixes;
    qint64 itemDigits = 5;
    qint64 weightDecimals = 3;
    qint64 priceDecimals = 2;
  };
  // Stores the five settings; completes once their writes have landed. A
  // prefix named for both kinds refuses both prefix settings.
  norv::Completion<settings::SaveResult> updateScaleSettings(const ScaleSettings& settings);

  // The format the till reads labels by; a stored prefix text that no longer
  // reads names no prefixes.
  scalelabel::Format format() const;

  // The common layouts, for the settings page to fill the fields from.
  struct Preset {
    QString name;
    ScaleSettings settings;
  };
  static std::vector<Preset> presets();

 private:
  settings::SettingsStore s_;
};
