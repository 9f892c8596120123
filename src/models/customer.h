// A known buyer of the shop, stored in the customers box under its id.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "store/value.h"

enum class CustomerType { individual, business };
enum class CustomerStatus { active, inactive, blacklisted };

// Stored names ("individual") and display texts ("CustomerType.individual").
QString toName(CustomerType t);
QString toName(CustomerStatus s);
QString toDisplayString(CustomerType t);
QString toDisplayString(CustomerStatus s);
// The value whose name equals the text exactly; the first value otherwise.
CustomerType customerTypeFromName(const QString& name);
CustomerStatus customerStatusFromName(const QString& name);

class CustomerModel {
 public:
  // id: a new identifier unless given; dateCreated: now unless given
  // (microseconds since the epoch).
  CustomerModel(QString fullName, QString phone, QString email, QString billingAddress, QString taxNumber,
                CustomerType customerType, CustomerStatus status, std::optional<QString> id = std::nullopt,
                std::optional<qint64> dateCreatedMicros = std::nullopt, qint64 usageCount = 0);

  QString id;
  QString fullName;
  QString phone;
  QString email;
  QString billingAddress;
  QString taxNumber;
  CustomerType customerType = CustomerType::individual;
  qint64 dateCreatedMicros = 0;  // when first stored, microseconds since the epoch
  CustomerStatus status = CustomerStatus::active;
  qint64 usageCount = 0;

  // dateCreated as a local date-time (millisecond precision).
  QDateTime dateCreated() const;

  // "fullName", "phone", "email", "billingAddress" and "dateCreated" must be
  // present; the others default ("", individual, active, 0). Throws
  // RecordError for a missing required key or a wrong kind.
  static CustomerModel fromMap(const norv::Map& map);
  static CustomerModel fromValue(const norv::Value& value);
  // 10 entries in declaration order; enums by name, dateCreated as local ISO text.
  norv::Map toMap() const;

 private:
  CustomerModel() = default;
};
