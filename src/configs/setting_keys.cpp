/*
 * Defines every main-box setting: its key, its default, its page label and the rule a setter runs.
 * Each rule returns the value to store, possibly reshaped, or nothing to refuse it.
 * SettingsStore::set applies the rule before writing, while put bypasses it. A setting built with
 * fewer initialisers keeps Setting's member defaults, an empty label and no rule, so its value is
 * stored exactly as given.
 */
#include "configs/setting_keys.h"

#include <cmath>

#include "configs/store_configs.h"
#include "utils/scale_label.h"

namespace settings::keys {

namespace {

// Never refuses; an all-blank text is stored as empty.
std::optional<QString> trimmed(const QString& v) { return v.trimmed(); }

// "  Shop " is stored as "Shop", and "   " is refused.
std::optional<QString> trimmedRequired(const QString& v) {
  const QString t = v.trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// " inv- " is stored as "INV-".
std::optional<QString> trimmedUpperRequired(const QString& v) {
  const QString t = v.trimmed().toUpper();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// Validity is judged on the text as given; only the stored copy is trimmed.
std::optional<QString> phone(const QString& v) {
  if (!StoreConfigs::_isValidPhone(v)) return std::nullopt;
  return v.trimmed();
}

std::optional<QString> email(const QString& v) {
  if (!StoreConfigs::_isValidEmail(v)) return std::nullopt;
  return v.trimmed().toLower();
}

// NaN is checked apart because every comparison with it is false, so the range test alone would
// accept it. 0 and 100 are accepted; 100.5 is refused.
std::optional<double> percent(const double& v) {
  if (std::isnan(v) || v < 0.0 || v > 100.0) return std::nullopt;
  return v;
}

// The text is lower-cased but not trimmed: "Inclusive" is stored as "inclusive", while "
// inclusive" is refused.
std::optional<QString> taxMethod(const QString& v) {
  const QString m = v.toLower();
  if (m != QLatin1String("exclusive") && m != QLatin1String("inclusive")) return std::nullopt;
  return m;
}

// Zero is refused as well as negatives.
std::optional<qint64> positive(const qint64& v) {
  if (v <= 0) return std::nullopt;
  return v;
}

// The stored text is rebuilt from the parsed list by prefixesText, so it can differ from what was
// typed.
std::optional<QString> prefixList(const QString& v) {
  const auto prefixes = scalelabel::parsePrefixes(v);
  if (!prefixes) return std::nullopt;
  return scalelabel::prefixesText(*prefixes);
}

// Both bounds are accepted: within<4, 6> takes 4, 5 and 6 and refuses 3 and 7.
template <qint64 Low, qint64 High>
std::optional<qint64> within(const qint64& v) {
  if (v < Low || v > High) return std::nullopt;
  return v;
}

}  // namespace

const Setting<QString> storeName{"storeName", {}, "Store Name", trimmedRequired};
const Setting<QString> storeAddress{"storeAddress", {}, "Store Address", trimmed};
const Setting<QString> storePhone{"storePhone", {}, "Phone", phone};
const Setting<QString> storeEmail{"storeEmail", {}, "Email", email};
const Setting<QString> storeCurrency{"storeCurrency", QStringLiteral("AED")};

const Setting<bool> taxEnabled{"taxEnabled", false, "Enable Tax Calculation"};
// Declared without a label, so setting it in a batch adds nothing to SaveResult.labels.
const Setting<bool> taxSwitchInForce{"taxSwitchInForce", false};
const Setting<double> defaultTaxRate{"defaultTaxRate", 5.0, "Tax Rate", percent};
const Setting<QString> taxLabel{"taxLabel", QStringLiteral("VAT"), "Tax Label", trimmedRequired};
const Setting<bool> taxIncludedInPrice{"taxIncludedInPrice", false, "Tax Calculation Method"};
const Setting<QString> businessTaxNumber{"businessTaxNumber", {}, "Business Tax Number", trimmed};
const Setting<QString> taxNumberLabel{"taxNumberLabel", QStringLiteral("TRN"), "Tax Number Label",
                                      trimmedUpperRequired};
const Setting<QString> taxCalculationMethod{"taxCalculationMethod", QStringLiteral("exclusive"),
                                            "Tax Calculation Method", taxMethod};

const Setting<QString> invoicePrefix{"invoicePrefix", QStringLiteral("INV-"), "Invoice Prefix", trimmedUpperRequired};
const Setting<qint64> invoiceStartNumber{"invoiceStartNumber", 1000, "Start Number", positive};
// InvoiceConfigs never sees this fallback of 0, because it reads the key with the start number as
// fallback. returnCurrentNumber is read the same way, with the return start number.
const Setting<qint64> invoiceCurrentNumber{"invoiceCurrentNumber", 0, "Current Number"};
const Setting<QString> invoiceTitle{"invoiceTitle", QStringLiteral("INVOICE"), "Invoice Title", trimmedUpperRequired};
const Setting<QString> invoiceFooterText{"invoiceFooterText", QStringLiteral("Thank you for your business!"),
                                         "Footer Text", trimmed};
const Setting<bool> showInvoiceDate{"showInvoiceDate", true, "Show Invoice Date"};
const Setting<bool> showItemCode{"showItemCode", true, "Show Item Code"};
const Setting<bool> showPaymentMethod{"showPaymentMethod", false, "Show Payment Method"};
const Setting<bool> showQrCode{"showQrCode", false, "Show QR Code"};

const Setting<QString> returnPrefix{"returnPrefix", QStringLiteral("RET-"), "Return Prefix", trimmedUpperRequired};
const Setting<qint64> returnStartNumber{"returnStartNumber", 1, "Return Start Number", positive};
const Setting<qint64> returnCurrentNumber{"returnCurrentNumber", 0, "Current Return Number"};

const Setting<QString> scaleWeightPrefixes{"scaleWeightPrefixes", QStringLiteral("20-29"), "Weight Prefixes",
                                           prefixList};
const Setting<QString> scalePricePrefixes{"scalePricePrefixes", {}, "Price Prefixes", prefixList};
const Setting<qint64> scaleItemDigits{"scaleItemDigits", 5, "Item Code Digits", within<4, 6>};
const Setting<qint64> scaleWeightDecimals{"scaleWeightDecimals", 3, "Weight Decimals", within<0, 5>};
const Setting<qint64> scalePriceDecimals{"scalePriceDecimals", 2, "Price Decimals", within<0, 5>};

const Setting<bool> allowManualPriceChange{"allowManualPriceChange", false, "Allow Manual Price Change"};
const Setting<bool> enableProductLevelDiscounts{"enableProductLevelDiscounts", true, "Enable Product Level Discounts"};
const Setting<bool> enableInvoiceLevelDiscounts{"enableInvoiceLevelDiscounts", true, "Enable Invoice Level Discounts"};

const Setting<QString> paperSize{"paperSize", QStringLiteral("80mm"), "Paper Size", trimmedRequired};
const Setting<bool> openCashDrawer{"openCashDrawer", true, "Open cash drawer"};

const Setting<QString> backupFolder{"backupFolder", {}, "Backup Folder", trimmedRequired};
// No rule is declared, so any text is stored as given.
const Setting<QString> backupTime{"backupTime", QStringLiteral("21:00"), "Daily Backup Time"};
const Setting<QString> lastBackupAt{"lastBackupAt", {}};

}  // namespace settings::keys
