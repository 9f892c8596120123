// Tax settings, in the main box (see StoreConfigs for the getter/setter rules).
#pragma once

#include <QString>
#include <QStringList>

#include "configs/settings_values.h"
#include "utils/bill_calculation.h"

class TaxConfigs {
 public:
  explicit TaxConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  bool taxEnabled() const;                // false
  double defaultTaxRate() const;          // 5.0 (percent)
  QString taxLabel() const;               // "VAT"
  QString businessTaxNumber() const;      // ""
  QString taxNumberLabel() const;         // "TRN"
  QString taxCalculationMethod() const;   // "exclusive"
  // Whether the till charges tax: the switch "taxEnabled" once it has been
  // saved by this till ("taxSwitchInForce"), charged before that.
  bool chargesTax() const;
  // The method, rate and switch the till prices with.
  TaxTerms terms() const { return {taxCalculationMethod(), defaultTaxRate(), chargesTax()}; }

  bool taxEnabled(bool value);  // also puts "taxSwitchInForce" true
  bool defaultTaxRate(double value);            // 0 <= rate <= 100; NaN refused
  bool taxLabel(const QString& value);          // trimmed; refused when empty
  bool taxIncludedInPrice(bool value);          // stored unchanged; no getter
  bool businessTaxNumber(const QString& value); // trimmed; may be empty
  bool taxNumberLabel(const QString& value);    // trimmed, upper case; refused when empty
  bool taxCalculationMethod(const QString& value);  // lower case; "exclusive" or "inclusive"

  struct TaxSettings {
    QString businessTaxNumber;
    QString calculationMethod;
    bool enabled = false;
    bool includedInPrice = false;
    QString taxLabel;
    QString taxNumberLabel;
    double rate = 0.0;
  };
  // Calls taxEnabled, defaultTaxRate, taxLabel, taxIncludedInPrice,
  // businessTaxNumber, taxNumberLabel, taxCalculationMethod in that order;
  // completes once their writes have landed.
  norv::Completion<settings::SaveResult> updateTaxSettings(const TaxSettings& settings);

 private:
  settings::SettingsStore s_;
};
