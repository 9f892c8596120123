#include "configs/store_configs.h"

#include <QRegularExpression>

QString StoreConfigs::storeName() const { return s_.getText("storeName", {}); }
QString StoreConfigs::storeAddress() const { return s_.getText("storeAddress", {}); }
QString StoreConfigs::storePhone() const { return s_.getText("storePhone", {}); }
QString StoreConfigs::storeEmail() const { return s_.getText("storeEmail", {}); }
QString StoreConfigs::storeCurrency() const { return s_.getText("storeCurrency", QStringLiteral("AED")); }

bool StoreConfigs::storeName(const QString& value) {
  const QString v = value.trimmed();
  if (v.isEmpty()) return false;
  s_.putText("storeName", v);
  return true;
}

bool StoreConfigs::storeAddress(const QString& value) {
  s_.putText("storeAddress", value.trimmed());
  return true;
}

bool StoreConfigs::storePhone(const QString& value) {
  if (!_isValidPhone(value)) return false;
  s_.putText("storePhone", value.trimmed());
  return true;
}

bool StoreConfigs::storeEmail(const QString& value) {
  if (!_isValidEmail(value)) return false;
  s_.putText("storeEmail", value.trimmed().toLower());
  return true;
}

norv::Completion<settings::SaveResult> StoreConfigs::updateStoreData(const StoreData& data) {
  settings::SettingsStore::Batch batch(s_);
  batch.setter("storeName", storeName(data.name));
  batch.setter("storeAddress", storeAddress(data.address));
  batch.setter("storePhone", storePhone(data.phone));
  batch.setter("storeEmail", storeEmail(data.email));
  return batch.finish();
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
