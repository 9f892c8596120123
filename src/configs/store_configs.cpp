/*
 * Reads and writes the store's details through one SettingsStore over the main box, using the keys
 * declared in setting_keys.h. Each single setter reports whether set stored its value.
 * updateStoreData gathers the four writes into one Batch and hands back the batch's completion.
 * The two static checks test e-mail and phone text.
 */
#include "configs/store_configs.h"

#include <QRegularExpression>

#include "configs/setting_keys.h"

using namespace settings;

QString StoreConfigs::storeName() const { return s_.get(keys::storeName); }
QString StoreConfigs::storeAddress() const { return s_.get(keys::storeAddress); }
QString StoreConfigs::storePhone() const { return s_.get(keys::storePhone); }
QString StoreConfigs::storeEmail() const { return s_.get(keys::storeEmail); }
// The currency is only read here; this class has no setter for it.
QString StoreConfigs::storeCurrency() const { return s_.get(keys::storeCurrency); }

bool StoreConfigs::storeName(const QString& value) { return s_.set(keys::storeName, value); }
bool StoreConfigs::storeAddress(const QString& value) { return s_.set(keys::storeAddress, value); }
bool StoreConfigs::storePhone(const QString& value) { return s_.set(keys::storePhone, value); }
bool StoreConfigs::storeEmail(const QString& value) { return s_.set(keys::storeEmail, value); }

norv::Completion<SaveResult> StoreConfigs::updateStoreData(const StoreData& data) {
  // Every write below goes into this batch, and finish() gives the single completion the caller
  // waits on.
  SettingsStore::Batch batch(s_);
  batch.set(keys::storeName, data.name);
  batch.set(keys::storeAddress, data.address);
  batch.set(keys::storePhone, data.phone);
  batch.set(keys::storeEmail, data.email);
  return batch.finish();
}

bool StoreConfigs::_isValidEmail(const QString& text) {
  // Word characters are the ASCII ones; \z ends at the very end of the text
  // (a trailing newline does not match).
  static const QRegularExpression re(
      QStringLiteral("^[A-Za-z0-9_.\\-]+@(?:[A-Za-z0-9_\\-]+\\.)+[A-Za-z0-9_\\-]{2,4}\\z"));
  return re.match(text).hasMatch();
}

// Only ASCII digits and "+" are counted; every other character is skipped. For example, "+971 50
// 123 4567" counts 13 and passes, while "123-456" counts 6 and fails.
bool StoreConfigs::_isValidPhone(const QString& text) {
  qsizetype kept = 0;
  for (QChar c : text) {
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) ++kept;
  }
  return kept >= 7 && kept <= 15;
}
