/*
 * Reads and writes the invoice and credit-note settings through one SettingsStore. Each getter
 * gives the stored value or the declared default, and each setter applies the setting's rule
 * before one unawaited put. updateInvoiceSettings runs the same rules inside a Batch so every
 * field's outcome is reported together. Each numbering series keeps a counter key, read with the
 * series' start number as fallback. The counter is shown as prefix plus a zero-padded number and
 * raised by one with a rule-free put when a number is drawn.
 */
#include "configs/invoice_configs.h"

#include "configs/setting_keys.h"

using namespace settings;

QString InvoiceConfigs::invoicePrefix() const { return s_.get(keys::invoicePrefix); }
qint64 InvoiceConfigs::invoiceStartNumber() const { return s_.get(keys::invoiceStartNumber); }
QString InvoiceConfigs::invoiceTitle() const { return s_.get(keys::invoiceTitle); }
QString InvoiceConfigs::invoiceFooterText() const { return s_.get(keys::invoiceFooterText); }
bool InvoiceConfigs::showInvoiceDate() const { return s_.get(keys::showInvoiceDate); }
bool InvoiceConfigs::showItemCode() const { return s_.get(keys::showItemCode); }
bool InvoiceConfigs::showPaymentMethod() const { return s_.get(keys::showPaymentMethod); }
bool InvoiceConfigs::showQrCode() const { return s_.get(keys::showQrCode); }

bool InvoiceConfigs::invoicePrefix(const QString& value) { return s_.set(keys::invoicePrefix, value); }
bool InvoiceConfigs::invoiceStartNumber(qint64 value) { return s_.set(keys::invoiceStartNumber, value); }
bool InvoiceConfigs::invoiceTitle(const QString& value) { return s_.set(keys::invoiceTitle, value); }
bool InvoiceConfigs::invoiceFooterText(const QString& value) { return s_.set(keys::invoiceFooterText, value); }
bool InvoiceConfigs::showInvoiceDate(bool value) { return s_.set(keys::showInvoiceDate, value); }
bool InvoiceConfigs::showItemCode(bool value) { return s_.set(keys::showItemCode, value); }
bool InvoiceConfigs::showPaymentMethod(bool value) { return s_.set(keys::showPaymentMethod, value); }
bool InvoiceConfigs::showQrCode(bool value) { return s_.set(keys::showQrCode, value); }

QString InvoiceConfigs::returnPrefix() const { return s_.get(keys::returnPrefix); }
qint64 InvoiceConfigs::returnStartNumber() const { return s_.get(keys::returnStartNumber); }
bool InvoiceConfigs::returnPrefix(const QString& value) { return s_.set(keys::returnPrefix, value); }
bool InvoiceConfigs::returnStartNumber(qint64 value) { return s_.set(keys::returnStartNumber, value); }

// The batch is opened before any set so every put below is recorded, and SaveResult.stored keeps
// this order. Absent return fields are skipped, so they appear in none of the result's lists.
norv::Completion<SaveResult> InvoiceConfigs::updateInvoiceSettings(const InvoiceSettings& s) {
  SettingsStore::Batch batch(s_);
  batch.set(keys::invoicePrefix, s.prefix);
  batch.set(keys::invoiceStartNumber, s.startNumber);
  batch.set(keys::invoiceTitle, s.title);
  batch.set(keys::showInvoiceDate, s.showInvoiceDate);
  batch.set(keys::showItemCode, s.showItemCode);
  batch.set(keys::showPaymentMethod, s.showPaymentMethod);
  batch.set(keys::invoiceFooterText, s.footerText);
  batch.set(keys::showQrCode, s.showQrCode);
  if (s.returnPrefix) batch.set(keys::returnPrefix, *s.returnPrefix);
  if (s.returnStartNumber) batch.set(keys::returnStartNumber, *s.returnStartNumber);
  return batch.finish();
}

// The counter key's own default of 0 is not used. While the key is absent the start number stands
// in, e.g. 1000 when it was never changed.
qint64 InvoiceConfigs::currentCounter() const { return s_.get(keys::invoiceCurrentNumber, invoiceStartNumber()); }

// Width 4 is only a minimum: with prefix INV-, 7 gives INV-0007, 1000 gives INV-1000 and 12345
// gives INV-12345.
QString InvoiceConfigs::numberText(qint64 n) const {
  return invoicePrefix() + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

InvoiceConfigs::DrawnNumber InvoiceConfigs::drawNextInvoiceNumber() {
  const qint64 n = currentCounter();
  DrawnNumber drawn;
  drawn.text = numberText(n);
  // put skips the rule, so the raised counter is stored as is. From the defaults, the first draw
  // gives INV-1000 and stores 1001.
  drawn.counterWritten = s_.put(keys::invoiceCurrentNumber, n + 1);
  return drawn;
}

QString InvoiceConfigs::getCurrentInvoiceNumber() const { return numberText(currentCounter()); }

// With the default return start number of 1, the first credit note reads RET-0001.
qint64 InvoiceConfigs::currentReturnCounter() const { return s_.get(keys::returnCurrentNumber, returnStartNumber()); }

QString InvoiceConfigs::returnNumberText(qint64 n) const {
  return returnPrefix() + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

InvoiceConfigs::DrawnNumber InvoiceConfigs::drawNextReturnNumber() {
  const qint64 n = currentReturnCounter();
  DrawnNumber drawn;
  drawn.text = returnNumberText(n);
  drawn.counterWritten = s_.put(keys::returnCurrentNumber, n + 1);
  return drawn;
}

QString InvoiceConfigs::getCurrentReturnNumber() const { return returnNumberText(currentReturnCounter()); }
