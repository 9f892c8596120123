// How the till reads labels printed by a shop scale (see
// utils/scale_label.h), in the main box (each setting declared in setting_keys.h;
// see StoreConfigs for the getter/setter rules).
#pragma once

#include <QString>

#include <vector>

#include "configs/settings_values.h"
#include "utils/scale_label.h"

class ScaleLabelConfigs {
 public:
  explicit ScaleLabelConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  QString scaleWeightPrefixes() const;
  QString scalePricePrefixes() const;
  qint64 scaleItemDigits() const;
  qint64 scaleWeightDecimals() const;
  qint64 scalePriceDecimals() const;

  bool scaleWeightPrefixes(const QString& value);
  bool scalePricePrefixes(const QString& value);
  bool scaleItemDigits(qint64 value);
  bool scaleWeightDecimals(qint64 value);
  bool scalePriceDecimals(qint64 value);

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
