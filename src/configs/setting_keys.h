// Every setting of the main box, each declared once with its key, default,
// label and rule. To add a setting, declare it here and define it in
// setting_keys.cpp; its group gives it a getter and setter made from the
// declaration (see docs/shell.md).
#pragma once

#include "configs/setting.h"

namespace settings::keys {

// Store details
extern const Setting<QString> storeName;      // trimmed; refused when empty
extern const Setting<QString> storeAddress;   // trimmed; may be empty
extern const Setting<QString> storePhone;     // trimmed; refused unless a phone number
extern const Setting<QString> storeEmail;     // trimmed, lower case; refused unless an e-mail address
extern const Setting<QString> storeCurrency;  // never written

// Tax
extern const Setting<bool> taxEnabled;
// Written true beside taxEnabled: from then on the switch governs whether
// the till charges tax.
extern const Setting<bool> taxSwitchInForce;
extern const Setting<double> defaultTaxRate;         // 0 <= rate <= 100; NaN refused
extern const Setting<QString> taxLabel;              // trimmed; refused when empty
extern const Setting<bool> taxIncludedInPrice;       // written, never read
extern const Setting<QString> businessTaxNumber;     // trimmed; may be empty
extern const Setting<QString> taxNumberLabel;        // trimmed, upper case; refused when empty
extern const Setting<QString> taxCalculationMethod;  // lower case; "exclusive" or "inclusive"

// Invoice
extern const Setting<QString> invoicePrefix;      // trimmed, upper case; refused when empty
extern const Setting<qint64> invoiceStartNumber;  // refused unless > 0
// The counter of invoice numbers; while absent, the start number.
extern const Setting<qint64> invoiceCurrentNumber;
extern const Setting<QString> invoiceTitle;       // trimmed, upper case; refused when empty
extern const Setting<QString> invoiceFooterText;  // trimmed; may be empty
extern const Setting<bool> showInvoiceDate;
extern const Setting<bool> showItemCode;
extern const Setting<bool> showPaymentMethod;
extern const Setting<bool> showQrCode;
// Credit notes (returns) are numbered in a series of their own.
extern const Setting<QString> returnPrefix;      // trimmed, upper case; refused when empty
extern const Setting<qint64> returnStartNumber;  // refused unless > 0
// The counter of return numbers; while absent, the return start number.
extern const Setting<qint64> returnCurrentNumber;

// Pricing
extern const Setting<bool> allowManualPriceChange;
extern const Setting<bool> enableProductLevelDiscounts;
extern const Setting<bool> enableInvoiceLevelDiscounts;

// Scale labels (see utils/scale_label.h)
extern const Setting<QString> scaleWeightPrefixes;  // refused unless scalelabel::parsePrefixes reads it
extern const Setting<QString> scalePricePrefixes;   // likewise
extern const Setting<qint64> scaleItemDigits;       // 4 to 6
extern const Setting<qint64> scaleWeightDecimals;   // 0 to 5 (3: grams)
extern const Setting<qint64> scalePriceDecimals;    // 0 to 5 (2: fils)

// Printing
extern const Setting<QString> paperSize;    // trimmed; refused when empty
extern const Setting<bool> openCashDrawer;  // a cash sale's receipt opens the drawer

// Backup
extern const Setting<QString> backupFolder;  // trimmed; refused when empty
extern const Setting<QString> backupTime;    // "HH:mm"
extern const Setting<QString> lastBackupAt;  // ISO date-time (UTC) of the last good backup

}  // namespace settings::keys
