#include "configs/invoice_configs.h"

QString InvoiceConfigs::invoicePrefix() const { return s_.getText("invoicePrefix", QStringLiteral("INV-")); }
qint64 InvoiceConfigs::invoiceStartNumber() const { return s_.getInt("invoiceStartNumber", 1000); }
QString InvoiceConfigs::invoiceTitle() const { return s_.getText("invoiceTitle", QStringLiteral("INVOICE")); }
QString InvoiceConfigs::invoiceFooterText() const {
  return s_.getText("invoiceFooterText", QStringLiteral("Thank you for your business!"));
}
bool InvoiceConfigs::showInvoiceDate() const { return s_.getBool("showInvoiceDate", true); }
bool InvoiceConfigs::showItemCode() const { return s_.getBool("showItemCode", true); }
bool InvoiceConfigs::showPaymentMethod() const { return s_.getBool("showPaymentMethod", false); }
bool InvoiceConfigs::showQrCode() const { return s_.getBool("showQrCode", false); }

QString InvoiceConfigs::returnPrefix() const { return s_.getText("returnPrefix", QStringLiteral("RET-")); }
qint64 InvoiceConfigs::returnStartNumber() const { return s_.getInt("returnStartNumber", 1); }

bool InvoiceConfigs::returnPrefix(const QString& value) {
  const QString v = value.trimmed().toUpper();
  if (v.isEmpty()) return false;
  s_.putText("returnPrefix", v);
  return true;
}

bool InvoiceConfigs::returnStartNumber(qint64 value) {
  if (value <= 0) return false;
  s_.putInt("returnStartNumber", value);
  return true;
}

bool InvoiceConfigs::invoicePrefix(const QString& value) {
  const QString v = value.trimmed().toUpper();
  if (v.isEmpty()) return false;
  s_.putText("invoicePrefix", v);
  return true;
}

bool InvoiceConfigs::invoiceStartNumber(qint64 value) {
  if (value <= 0) return false;
  s_.putInt("invoiceStartNumber", value);
  return true;
}

bool InvoiceConfigs::invoiceTitle(const QString& value) {
  const QString v = value.trimmed().toUpper();
  if (v.isEmpty()) return false;
  s_.putText("invoiceTitle", v);
  return true;
}

bool InvoiceConfigs::invoiceFooterText(const QString& value) {
  s_.putText("invoiceFooterText", value.trimmed());
  return true;
}

bool InvoiceConfigs::showInvoiceDate(bool value) {
  s_.putBool("showInvoiceDate", value);
  return true;
}

bool InvoiceConfigs::showItemCode(bool value) {
  s_.putBool("showItemCode", value);
  return true;
}

bool InvoiceConfigs::showPaymentMethod(bool value) {
  s_.putBool("showPaymentMethod", value);
  return true;
}

bool InvoiceConfigs::showQrCode(bool value) {
  s_.putBool("showQrCode", value);
  return true;
}

norv::Completion<settings::SaveResult> InvoiceConfigs::updateInvoiceSettings(const InvoiceSettings& s) {
  settings::SettingsStore::Batch batch(s_);
  batch.setter("invoicePrefix", invoicePrefix(s.prefix));
  batch.setter("invoiceStartNumber", invoiceStartNumber(s.startNumber));
  batch.setter("invoiceTitle", invoiceTitle(s.title));
  batch.setter("showInvoiceDate", showInvoiceDate(s.showInvoiceDate));
  batch.setter("showItemCode", showItemCode(s.showItemCode));
  batch.setter("showPaymentMethod", showPaymentMethod(s.showPaymentMethod));
  batch.setter("invoiceFooterText", invoiceFooterText(s.footerText));
  batch.setter("showQrCode", showQrCode(s.showQrCode));
  return batch.finish();
}

qint64 InvoiceConfigs::currentCounter() const {
  return s_.getInt("invoiceCurrentNumber", invoiceStartNumber());
}

QString InvoiceConfigs::numberText(qint64 n) const {
  return invoicePrefix() + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

InvoiceConfigs::DrawnNumber InvoiceConfigs::drawNextInvoiceNumber() {
  const qint64 n = currentCounter();
  DrawnNumber drawn;
  drawn.text = numberText(n);
  drawn.counterWritten = s_.putInt("invoiceCurrentNumber", n + 1);
  return drawn;
}

QString InvoiceConfigs::getCurrentInvoiceNumber() const { return numberText(currentCounter()); }

qint64 InvoiceConfigs::currentReturnCounter() const {
  return s_.getInt("returnCurrentNumber", returnStartNumber());
}

QString InvoiceConfigs::returnNumberText(qint64 n) const {
  return returnPrefix() + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

InvoiceConfigs::DrawnNumber InvoiceConfigs::drawNextReturnNumber() {
  const qint64 n = currentReturnCounter();
  DrawnNumber drawn;
  drawn.text = returnNumberText(n);
  drawn.counterWritten = s_.putInt("returnCurrentNumber", n + 1);
  return drawn;
}

QString InvoiceConfigs::getCurrentReturnNumber() const { return returnNumberText(currentReturnCounter()); }
