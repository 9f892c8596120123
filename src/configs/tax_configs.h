// Tax settings, in the main box (see StoreConfigs for the getter/setter rules).
#pragma once

#include <QString>
#include <QStringList>

#include "calculations/bill_calculation.h"
#include "configs/settings_values.h"

class TaxConfigs {
 public:
  explicit TaxConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  bool taxEnabled() const;
  double defaultTaxRate() const;
  QString taxLabel() const;
  QString businessTaxNumber() const;
  QString taxNumberLabel() const;
  QString taxCalculationMethod() const;
  // Whether the till charges tax: the switch once it has been saved by this
  // till (keys::taxSwitchInForce), charged before that.
  bool chargesTax() const;
  // The method, rate and switch the till prices with.
  TaxTerms terms() const { return {taxCalculationMethod(), defaultTaxRate(), chargesTax()}; }

  bool taxEnabled(bool value);  // also puts keys::taxSwitchInForce true
  bool defaultTaxRate(double value);
  bool taxLabel(const QString& value);
  bool taxIncludedInPrice(bool value);
  bool businessTaxNumber(const QString& value);
  bool taxNumberLabel(const QString& value);
  bool taxCalculationMethod(const QString& value);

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
