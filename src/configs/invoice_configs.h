// Invoice settings and invoice numbering, in the main box (see StoreConfigs
// for the getter/setter rules).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "configs/settings_values.h"

class InvoiceConfigs {
 public:
  explicit InvoiceConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  QString invoicePrefix() const;        // "INV-"
  qint64 invoiceStartNumber() const;    // 1000
  QString invoiceTitle() const;         // "INVOICE"
  QString invoiceFooterText() const;    // "Thank you for your business!"
  bool showInvoiceDate() const;         // true
  bool showItemCode() const;            // true
  bool showPaymentMethod() const;       // false
  bool showQrCode() const;              // false
  // Credit notes (returns) are numbered in a series of their own.
  QString returnPrefix() const;         // "RET-"
  qint64 returnStartNumber() const;     // 1

  bool invoicePrefix(const QString& value);      // trimmed, upper case; refused when empty
  bool invoiceStartNumber(qint64 value);         // refused unless > 0
  bool invoiceTitle(const QString& value);       // trimmed, upper case; refused when empty
  bool invoiceFooterText(const QString& value);  // trimmed; may be empty
  bool showInvoiceDate(bool value);
  bool showItemCode(bool value);
  bool showPaymentMethod(bool value);
  bool showQrCode(bool value);
  bool returnPrefix(const QString& value);       // trimmed, upper case; refused when empty
  bool returnStartNumber(qint64 value);          // refused unless > 0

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
  // order; completes once their writes have landed.
  norv::Completion<settings::SaveResult> updateInvoiceSettings(const InvoiceSettings& settings);

  // A drawn invoice number and the write of the raised counter.
  struct DrawnNumber {
    QString text;
    norv::Completion<> counterWritten;
  };
  // The number for a bill being saved: the prefix and the counter
  // ("invoiceCurrentNumber", the start number while absent) padded with "0"
  // to 4 digits; stores the counter + 1 (one put). The counter is raised in
  // memory at once, so a number is never drawn twice in one run, even when
  // its write later fails.
  DrawnNumber drawNextInvoiceNumber();
  // drawNextInvoiceNumber's text, the write not waited for.
  QString generateNextInvoiceNumber() { return drawNextInvoiceNumber().text; }
  // The number the next bill will get; changes nothing.
  QString getCurrentInvoiceNumber() const;

  // The same for credit notes: the return prefix and the counter
  // ("returnCurrentNumber", the return start number while absent).
  DrawnNumber drawNextReturnNumber();
  QString getCurrentReturnNumber() const;

 private:
  qint64 currentCounter() const;
  QString numberText(qint64 n) const;
  qint64 currentReturnCounter() const;
  QString returnNumberText(qint64 n) const;

  settings::SettingsStore s_;
};
