// Invoice settings and invoice numbering, in the main box (see StoreConfigs
// for the getter/setter rules).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class InvoiceConfigs {
 public:
  static QString invoicePrefix();        // "INV-"
  static qint64 invoiceStartNumber();    // 1000
  static QString invoiceTitle();         // "INVOICE"
  static QString invoiceFooterText();    // "Thank you for your business!"
  static bool showInvoiceDate();         // true
  static bool showItemCode();            // true
  static bool showPaymentMethod();       // false
  static bool showQrCode();              // false

  static bool invoicePrefix(const QString& value);      // trimmed, upper case; refused when empty
  static bool invoiceStartNumber(qint64 value);         // refused unless > 0
  static bool invoiceTitle(const QString& value);       // trimmed, upper case; refused when empty
  static bool invoiceFooterText(const QString& value);  // trimmed; may be empty
  static bool showInvoiceDate(bool value);
  static bool showItemCode(bool value);
  static bool showPaymentMethod(bool value);
  static bool showQrCode(bool value);

  struct InvoiceSettings {
    QString footerText;
    QString prefix;
    qint64 startNumber = 0;
    QString title;
    bool showInvoiceDate = true;
    bool showItemCode = true;
    bool showPaymentMethod = false;
    bool showQrCode = false;
  };
  // Calls invoicePrefix, invoiceStartNumber, invoiceTitle, showInvoiceDate,
  // showItemCode, showPaymentMethod, invoiceFooterText, showQrCode in that
  // order and returns the keys of the refused values.
  static QStringList updateInvoiceSettings(const InvoiceSettings& settings);

  // The number for a bill being saved: the prefix and the counter
  // ("invoiceCurrentNumber", the start number while absent) padded with "0"
  // to 4 digits; stores the counter + 1 (one put, not waited for).
  static QString generateNextInvoiceNumber();
  // The number the next bill will get; changes nothing.
  static QString getCurrentInvoiceNumber();
};
