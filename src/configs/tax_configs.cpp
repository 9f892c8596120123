/*
 * Reads and writes the tax settings through one SettingsStore over the main box. chargesTax
 * combines two keys: the stored switch and a flag that says whether that switch governs yet. The
 * taxEnabled setter is the only one that sets that flag. updateTaxSettings batches seven writes
 * and routes the switch through that setter so the flag is set there too.
 */
#include "configs/tax_configs.h"

#include "configs/setting_keys.h"

using namespace settings;

bool TaxConfigs::taxEnabled() const { return s_.get(keys::taxEnabled); }
double TaxConfigs::defaultTaxRate() const { return s_.get(keys::defaultTaxRate); }
QString TaxConfigs::taxLabel() const { return s_.get(keys::taxLabel); }
QString TaxConfigs::businessTaxNumber() const { return s_.get(keys::businessTaxNumber); }
QString TaxConfigs::taxNumberLabel() const { return s_.get(keys::taxNumberLabel); }
QString TaxConfigs::taxCalculationMethod() const { return s_.get(keys::taxCalculationMethod); }

// When the flag is unset, the result is true even if taxEnabled holds false. Once a till has saved
// the switch, the switch decides.
bool TaxConfigs::chargesTax() const {
  // Until the switch was saved by a till where it governs, tax was charged
  // whatever the switch held (it only enabled the tax page's fields), and a
  // shop updating keeps charging it.
  return s_.get(keys::taxSwitchInForce) ? taxEnabled() : true;
}

// Puts the in-force flag after set, whatever set returned, and always reports true.
bool TaxConfigs::taxEnabled(bool value) {
  s_.set(keys::taxEnabled, value);
  s_.put(keys::taxSwitchInForce, true);
  return true;
}

bool TaxConfigs::defaultTaxRate(double value) { return s_.set(keys::defaultTaxRate, value); }
bool TaxConfigs::taxLabel(const QString& value) { return s_.set(keys::taxLabel, value); }
bool TaxConfigs::taxIncludedInPrice(bool value) { return s_.set(keys::taxIncludedInPrice, value); }
bool TaxConfigs::businessTaxNumber(const QString& value) { return s_.set(keys::businessTaxNumber, value); }
bool TaxConfigs::taxNumberLabel(const QString& value) { return s_.set(keys::taxNumberLabel, value); }
bool TaxConfigs::taxCalculationMethod(const QString& value) { return s_.set(keys::taxCalculationMethod, value); }

norv::Completion<SaveResult> TaxConfigs::updateTaxSettings(const TaxSettings& s) {
  SettingsStore::Batch batch(s_);
  // taxEnabled is called directly here, so its extra put of the in-force flag happens. The batch
  // receives its returned result for this key.
  batch.setter(keys::taxEnabled, taxEnabled(s.enabled));
  batch.set(keys::defaultTaxRate, s.rate);
  batch.set(keys::taxLabel, s.taxLabel);
  batch.set(keys::taxIncludedInPrice, s.includedInPrice);
  batch.set(keys::businessTaxNumber, s.businessTaxNumber);
  batch.set(keys::taxNumberLabel, s.taxNumberLabel);
  batch.set(keys::taxCalculationMethod, s.calculationMethod);
  return batch.finish();
}
