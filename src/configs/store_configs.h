// Store details, in the main box. Each setting is declared once in
// setting_keys.h (key, default, label, rule). Getters give the stored value
// or the default; setters apply the rule, store with one put (not waited
// for) and return whether they stored. A getter throws RecordError when its
// key holds a value of another kind.
#pragma once

#include <QString>
#include <QStringList>

#include "configs/settings_values.h"

class StoreConfigs {
 public:
  explicit StoreConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  QString storeName() const;
  QString storeAddress() const;
  QString storePhone() const;
  QString storeEmail() const;
  QString storeCurrency() const;

  bool storeName(const QString& value);
  bool storeAddress(const QString& value);
  bool storePhone(const QString& value);
  bool storeEmail(const QString& value);

  struct StoreData {
    QString address;
    QString email;
    QString name;
    QString phone;
  };
  // Calls storeName, storeAddress, storePhone, storeEmail in that order;
  // completes once their writes have landed with the keys stored, refused
  // and failed.
  norv::Completion<settings::SaveResult> updateStoreData(const StoreData& data);

  // The whole text (untrimmed) is an e-mail address of the accepted form.
  static bool _isValidEmail(const QString& text);
  // 7 to 15 characters remain after removing all but digits and "+".
  static bool _isValidPhone(const QString& text);

 private:
  settings::SettingsStore s_;
};
