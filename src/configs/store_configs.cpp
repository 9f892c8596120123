#include "configs/store_configs.h"

#include <QRegularExpression>

#include "configs/settings_values.h"

using namespace settings;

QString StoreConfigs::storeName() { return getText("storeName", {}); }
QString StoreConfigs::storeAddress() { return getText("storeAddress", {}); }
QString StoreConfigs::storePhone() { return getText("storePhone", {}); }
QString StoreConfigs::storeEmail() { return getText("storeEmail", {}); }
QString StoreConfigs::storeCurrency() { return getText("storeCurrency", QStringLiteral("AED")); }

bool StoreConfigs::storeName(const QString& value) {
  const QString v = value.trimmed();
  if (v.isEmpty()) return false;
  putText("storeName", v);
  return true;
}

bool StoreConfigs::storeAddress(const QString& value) {
  putText("storeAddress", value.trimmed());
  return true;
}

bool StoreConfigs::storePhone(const QString& value) {
  if (!_isValidPhone(value)) return false;
  putText("storePhone", value.trimmed());
  return true;
}

bool StoreConfigs::storeEmail(const QString& value) {
  if (!_isValidEmail(value)) return false;
  putText("storeEmail", value.trimmed().toLower());
  return true;
}

QStringList StoreConfigs::updateStoreData(const StoreData& data) {
  QStringList refused;
  if (!storeName(data.name)) refused << QStringLiteral("storeName");
  if (!storeAddress(data.address)) refused << QStringLiteral("storeAddress");
  if (!storePhone(data.phone)) refused << QStringLiteral("storePhone");
  if (!storeEmail(data.email)) refused << QStringLiteral("storeEmail");
  return refused;
}

bool StoreConfigs::_isValidEmail(const QString& text) {
  // Word characters are the ASCII ones; \z ends at the very end of the text
  // (a trailing newline does not match).
  static const QRegularExpression re(
      QStringLiteral("^[A-Za-z0-9_.\\-]+@(?:[A-Za-z0-9_\\-]+\\.)+[A-Za-z0-9_\\-]{2,4}\\z"));
  return re.match(text).hasMatch();
}

bool StoreConfigs::_isValidPhone(const QString& text) {
  qsizetype kept = 0;
  for (QChar c : text) {
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) ++kept;
  }
  return kept >= 7 && kept <= 15;
}
