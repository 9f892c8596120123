// Store details, in the main box. Getters give the stored value or the
// default; setters check and normalise, store with one put (not waited for)
// and return whether they stored. A getter throws RecordError when its key
// holds a value of another kind.
#pragma once

#include <QString>
#include <QStringList>

class StoreConfigs {
 public:
  static QString storeName();      // "" by default
  static QString storeAddress();   // ""
  static QString storePhone();     // ""
  static QString storeEmail();     // ""
  static QString storeCurrency();  // "AED"; never written

  static bool storeName(const QString& value);     // trimmed; refused when empty
  static bool storeAddress(const QString& value);  // trimmed; may be empty
  static bool storePhone(const QString& value);    // trimmed; refused unless _isValidPhone
  static bool storeEmail(const QString& value);    // trimmed, lower case; refused unless _isValidEmail

  struct StoreData {
    QString address;
    QString email;
    QString name;
    QString phone;
  };
  // Calls storeName, storeAddress, storePhone, storeEmail in that order and
  // returns the keys of the refused values ("storeName", ...).
  static QStringList updateStoreData(const StoreData& data);

  // The whole text (untrimmed) is an e-mail address of the accepted form.
  static bool _isValidEmail(const QString& text);
  // 7 to 15 characters remain after removing all but digits and "+".
  static bool _isValidPhone(const QString& text);
};
