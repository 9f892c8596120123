// The "Scale labels" page: which label prefixes carry a weight and which a
// price, the item code's length and the decimals of each value, with the
// common layouts as presets that fill the fields.
#pragma once

#include <QWidget>

class AppContext;
class OutlinedTextField;
class QComboBox;
class SubmitButton;

class ScaleLabelSettings : public QWidget {
  Q_OBJECT
 public:
  explicit ScaleLabelSettings(AppContext& context, QWidget* parent = nullptr);

  QComboBox* presetBox() const { return preset_; }
  OutlinedTextField* weightPrefixesField() const { return weightPrefixes_; }
  OutlinedTextField* pricePrefixesField() const { return pricePrefixes_; }
  OutlinedTextField* itemDigitsField() const { return itemDigits_; }
  OutlinedTextField* weightDecimalsField() const { return weightDecimals_; }
  OutlinedTextField* priceDecimalsField() const { return priceDecimals_; }
  SubmitButton* saveButton() const { return save_; }

  // Fills the fields from the preset at `index` (nothing is stored).
  void applyPreset(int index);
  void save();

 private:
  AppContext& context_;
  QComboBox* preset_;
  OutlinedTextField* weightPrefixes_;
  OutlinedTextField* pricePrefixes_;
  OutlinedTextField* itemDigits_;
  OutlinedTextField* weightDecimals_;
  OutlinedTextField* priceDecimals_;
  SubmitButton* save_;
};
