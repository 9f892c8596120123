#include "configs/tax_configs.h"

#include <cmath>

#include "configs/settings_values.h"

using namespace settings;

bool TaxConfigs::taxEnabled() { return getBool("taxEnabled", false); }
double TaxConfigs::defaultTaxRate() { return getDouble("defaultTaxRate", 5.0); }
QString TaxConfigs::taxLabel() { return getText("taxLabel", QStringLiteral("VAT")); }
QString TaxConfigs::businessTaxNumber() { return getText("businessTaxNumber", {}); }
QString TaxConfigs::taxNumberLabel() { return getText("taxNumberLabel", QStringLiteral("TRN")); }
QString TaxConfigs::taxCalculationMethod() {
  return getText("taxCalculationMethod", QStringLiteral("exclusive"));
}

bool TaxConfigs::taxEnabled(bool value) {
  putBool("taxEnabled", value);
  return true;
}

bool TaxConfigs::defaultTaxRate(double value) {
  if (std::isnan(value) || value < 0.0 || value > 100.0) return false;
  putDouble("defaultTaxRate", value);
  return true;
}

bool TaxConfigs::taxLabel(const QString& value) {
  const QString v = value.trimmed();
  if (v.isEmpty()) return false;
  putText("taxLabel", v);
  return true;
}

bool TaxConfigs::taxIncludedInPrice(bool value) {
  putBool("taxIncludedInPrice", value);
  return true;
}

bool TaxConfigs::businessTaxNumber(const QString& value) {
  putText("businessTaxNumber", value.trimmed());
  return true;
}

bool TaxConfigs::taxNumberLabel(const QString& value) {
  const QString v = value.trimmed().toUpper();
  if (v.isEmpty()) return false;
  putText("taxNumberLabel", v);
  return true;
}

bool TaxConfigs::taxCalculationMethod(const QString& value) {
  const QString v = value.toLower();
  if (v != QLatin1String("exclusive") && v != QLatin1String("inclusive")) return false;
  putText("taxCalculationMethod", v);
  return true;
}

QStringList TaxConfigs::updateTaxSettings(const TaxSettings& s) {
  QStringList refused;
  if (!taxEnabled(s.enabled)) refused << QStringLiteral("taxEnabled");
  if (!defaultTaxRate(s.rate)) refused << QStringLiteral("defaultTaxRate");
  if (!taxLabel(s.taxLabel)) refused << QStringLiteral("taxLabel");
  if (!taxIncludedInPrice(s.includedInPrice)) refused << QStringLiteral("taxIncludedInPrice");
  if (!businessTaxNumber(s.businessTaxNumber)) refused << QStringLiteral("businessTaxNumber");
  if (!taxNumberLabel(s.taxNumberLabel)) refused << QStringLiteral("taxNumberLabel");
  if (!taxCalculationMethod(s.calculationMethod)) refused << QStringLiteral("taxCalculationMethod");
  return refused;
}
