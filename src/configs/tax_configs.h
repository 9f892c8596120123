// Tax settings, in the main box (see StoreConfigs for the getter/setter rules).
#pragma once

#include <QString>
#include <QStringList>

class TaxConfigs {
 public:
  static bool taxEnabled();                // false
  static double defaultTaxRate();          // 5.0 (percent)
  static QString taxLabel();               // "VAT"
  static QString businessTaxNumber();      // ""
  static QString taxNumberLabel();         // "TRN"
  static QString taxCalculationMethod();   // "exclusive"

  static bool taxEnabled(bool value);
  static bool defaultTaxRate(double value);            // 0 <= rate <= 100; NaN refused
  static bool taxLabel(const QString& value);          // trimmed; refused when empty
  static bool taxIncludedInPrice(bool value);          // stored unchanged; no getter
  static bool businessTaxNumber(const QString& value); // trimmed; may be empty
  static bool taxNumberLabel(const QString& value);    // trimmed, upper case; refused when empty
  static bool taxCalculationMethod(const QString& value);  // lower case; "exclusive" or "inclusive"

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
  // businessTaxNumber, taxNumberLabel, taxCalculationMethod in that order and
  // returns the keys of the refused values.
  static QStringList updateTaxSettings(const TaxSettings& settings);
};
