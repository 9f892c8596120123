#include "configs/invoice_configs.h"

#include "configs/settings_values.h"

using namespace settings;

QString InvoiceConfigs::invoicePrefix() { return getText("invoicePrefix", QStringLiteral("INV-")); }
qint64 InvoiceConfigs::invoiceStartNumber() { return getInt("invoiceStartNumber", 1000); }
QString InvoiceConfigs::invoiceTitle() { return getText("invoiceTitle", QStringLiteral("INVOICE")); }
QString InvoiceConfigs::invoiceFooterText() {
  return getText("invoiceFooterText", QStringLiteral("Thank you for your business!"));
}
bool InvoiceConfigs::showInvoiceDate() { return getBool("showInvoiceDate", true); }
bool InvoiceConfigs::showItemCode() { return getBool("showItemCode", true); }
bool InvoiceConfigs::showPaymentMethod() { return getBool("showPaymentMethod", false); }
bool InvoiceConfigs::showQrCode() { return getBool("showQrCode", false); }

bool InvoiceConfigs::invoicePrefix(const QString& value) {
  const QString v = value.trimmed().toUpper();
  if (v.isEmpty()) return false;
  putText("invoicePrefix", v);
  return true;
}

bool InvoiceConfigs::invoiceStartNumber(qint64 value) {
  if (value <= 0) return false;
  putInt("invoiceStartNumber", value);
  return true;
}

bool InvoiceConfigs::invoiceTitle(const QString& value) {
  const QString v = value.trimmed().toUpper();
  if (v.isEmpty()) return false;
  putText("invoiceTitle", v);
  return true;
}

bool InvoiceConfigs::invoiceFooterText(const QString& value) {
  putText("invoiceFooterText", value.trimmed());
  return true;
}

bool InvoiceConfigs::showInvoiceDate(bool value) {
  putBool("showInvoiceDate", value);
  return true;
}

bool InvoiceConfigs::showItemCode(bool value) {
  putBool("showItemCode", value);
  return true;
}

bool InvoiceConfigs::showPaymentMethod(bool value) {
  putBool("showPaymentMethod", value);
  return true;
}

bool InvoiceConfigs::showQrCode(bool value) {
  putBool("showQrCode", value);
  return true;
}

QStringList InvoiceConfigs::updateInvoiceSettings(const InvoiceSettings& s) {
  QStringList refused;
  if (!invoicePrefix(s.prefix)) refused << QStringLiteral("invoicePrefix");
  if (!invoiceStartNumber(s.startNumber)) refused << QStringLiteral("invoiceStartNumber");
  if (!invoiceTitle(s.title)) refused << QStringLiteral("invoiceTitle");
  if (!showInvoiceDate(s.showInvoiceDate)) refused << QStringLiteral("showInvoiceDate");
  if (!showItemCode(s.showItemCode)) refused << QStringLiteral("showItemCode");
  if (!showPaymentMethod(s.showPaymentMethod)) refused << QStringLiteral("showPaymentMethod");
  if (!invoiceFooterText(s.footerText)) refused << QStringLiteral("invoiceFooterText");
  if (!showQrCode(s.showQrCode)) refused << QStringLiteral("showQrCode");
  return refused;
}

namespace {

qint64 currentCounter() {
  const qint64 start = InvoiceConfigs::invoiceStartNumber();
  return getInt("invoiceCurrentNumber", start);
}

QString numberText(qint64 n) {
  return InvoiceConfigs::invoicePrefix() + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

}  // namespace

QString InvoiceConfigs::generateNextInvoiceNumber() {
  const qint64 n = currentCounter();
  const QString text = numberText(n);
  putInt("invoiceCurrentNumber", n + 1);
  return text;
}

QString InvoiceConfigs::getCurrentInvoiceNumber() { return numberText(currentCounter()); }
