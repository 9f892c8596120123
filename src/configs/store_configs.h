// Store details, in the main box. Getters give the stored value or the
// default; setters check and normalise, store with one put (not waited for)
// and return whether they stored. A getter throws RecordError when its key
// holds a value of another kind.
#pragma once

#include <QString>
#include <QStringList>

#include "configs/settings_values.h"

class StoreConfigs {
 public:
  explicit StoreConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  QString storeName() const;      // "" by default
  QString storeAddress() const;   // ""
  QString storePhone() const;     // ""
  QString storeEmail() const;     // ""
  QString storeCurrency() const;  // "AED"; never written

  bool storeName(const QString& value);     // trimmed; refused when empty
  bool storeAddress(const QString& value);  // trimmed; may be empty
  bool storePhone(const QString& value);    // trimmed; refused unless _isValidPhone
  bool storeEmail(const QString& value);    // trimmed, lower case; refused unless _isValidEmail

  struct StoreData {
    QString address;
    QString email;
    QString name;
    QString phone;
  };
  // Calls storeName, storeAddress, storePhone, storeEmail in that order;
  // completes once their writes have landed with the keys stored, refused
  // ("storeName", ...) and failed.
  norv::Completion<settings::SaveResult> updateStoreData(const StoreData& data);

  // The whole text (untrimmed) is an e-mail address of the accepted form.
  static bool _isValidEmail(const QString& text);
  // 7 to 15 characters remain after removing all but digits and "+".
  static bool _isValidPhone(const QString& text);

 private:
  settings::SettingsStore s_;
};
