#include "configs/tax_configs.h"

#include <cmath>

bool TaxConfigs::taxEnabled() const { return s_.getBool("taxEnabled", false); }
double TaxConfigs::defaultTaxRate() const { return s_.getDouble("defaultTaxRate", 5.0); }
QString TaxConfigs::taxLabel() const { return s_.getText("taxLabel", QStringLiteral("VAT")); }
QString TaxConfigs::businessTaxNumber() const { return s_.getText("businessTaxNumber", {}); }
QString TaxConfigs::taxNumberLabel() const { return s_.getText("taxNumberLabel", QStringLiteral("TRN")); }
QString TaxConfigs::taxCalculationMethod() const {
  return s_.getText("taxCalculationMethod", QStringLiteral("exclusive"));
}

bool TaxConfigs::chargesTax() const {
  // Until the switch was saved by a till where it governs, tax was charged
  // whatever "taxEnabled" held (it only enabled the tax page's fields), and
  // a shop updating keeps charging it.
  return s_.getBool("taxSwitchInForce", false) ? taxEnabled() : true;
}

bool TaxConfigs::taxEnabled(bool value) {
  s_.putBool("taxEnabled", value);
  s_.putBool("taxSwitchInForce", true);
  return true;
}

bool TaxConfigs::defaultTaxRate(double value) {
  if (std::isnan(value) || value < 0.0 || value > 100.0) return false;
  s_.putDouble("defaultTaxRate", value);
  return true;
}

bool TaxConfigs::taxLabel(const QString& value) {
  const QString v = value.trimmed();
  if (v.isEmpty()) return false;
  s_.putText("taxLabel", v);
  return true;
}

bool TaxConfigs::taxIncludedInPrice(bool value) {
  s_.putBool("taxIncludedInPrice", value);
  return true;
}

bool TaxConfigs::businessTaxNumber(const QString& value) {
  s_.putText("businessTaxNumber", value.trimmed());
  return true;
}

bool TaxConfigs::taxNumberLabel(const QString& value) {
  const QString v = value.trimmed().toUpper();
  if (v.isEmpty()) return false;
  s_.putText("taxNumberLabel", v);
  return true;
}

bool TaxConfigs::taxCalculationMethod(const QString& value) {
  const QString v = value.toLower();
  if (v != QLatin1String("exclusive") && v != QLatin1String("inclusive")) return false;
  s_.putText("taxCalculationMethod", v);
  return true;
}

norv::Completion<settings::SaveResult> TaxConfigs::updateTaxSettings(const TaxSettings& s) {
  settings::SettingsStore::Batch batch(s_);
  batch.setter("taxEnabled", taxEnabled(s.enabled));
  batch.setter("defaultTaxRate", defaultTaxRate(s.rate));
  batch.setter("taxLabel", taxLabel(s.taxLabel));
  batch.setter("taxIncludedInPrice", taxIncludedInPrice(s.includedInPrice));
  batch.setter("businessTaxNumber", businessTaxNumber(s.businessTaxNumber));
  batch.setter("taxNumberLabel", taxNumberLabel(s.taxNumberLabel));
  batch.setter("taxCalculationMethod", taxCalculationMethod(s.calculationMethod));
  return batch.finish();
}
