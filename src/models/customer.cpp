/*
 * Maps the customer enums to and from their stored names, and converts customers to and from
 * record maps. toName writes the names and the FromName functions read them back, falling back to
 * the first enumerator for any unknown or empty text. dateCreated is held as microseconds since
 * the epoch and stored as local ISO text through isotime.
 */
#include "models/customer.h"

#include "models/iso_time.h"
#include "models/map_read.h"
#include "utils/clock.h"
#include "utils/ids.h"

using namespace mapread;

QString toName(CustomerType t) {
  switch (t) {
    case CustomerType::individual: return QStringLiteral("individual");
    case CustomerType::business: return QStringLiteral("business");
  }
  // Reached only for a value outside the listed enumerators, and gives an empty name.
  return {};
}

QString toName(CustomerStatus s) {
  switch (s) {
    case CustomerStatus::active: return QStringLiteral("active");
    case CustomerStatus::inactive: return QStringLiteral("inactive");
    case CustomerStatus::blacklisted: return QStringLiteral("blacklisted");
  }
  return {};
}

QString toDisplayString(CustomerType t) { return QStringLiteral("CustomerType.") + toName(t); }
QString toDisplayString(CustomerStatus s) { return QStringLiteral("CustomerStatus.") + toName(s); }

CustomerType customerTypeFromName(const QString& name) {
  // Compares the text against each stored name in turn. The empty text that fromMap passes for an
  // absent key matches none, so it falls back to individual.
  for (auto t : {CustomerType::individual, CustomerType::business}) {
    if (toName(t) == name) return t;
  }
  return CustomerType::individual;
}

CustomerStatus customerStatusFromName(const QString& name) {
  for (auto s : {CustomerStatus::active, CustomerStatus::inactive, CustomerStatus::blacklisted}) {
    if (toName(s) == name) return s;
  }
  return CustomerStatus::active;
}

// An empty optional id or date gives a fresh identifier or the current time in microseconds; a
// given value is used as it is.
CustomerModel::CustomerModel(QString fullName_, QString phone_, QString email_, QString billingAddress_,
                             QString taxNumber_, CustomerType customerType_, CustomerStatus status_,
                             std::optional<QString> id_, std::optional<qint64> dateCreatedMicros_, qint64 usageCount_)
    : id(id_ ? std::move(*id_) : ids::newId()),
      fullName(std::move(fullName_)),
      phone(std::move(phone_)),
      email(std::move(email_)),
      billingAddress(std::move(billingAddress_)),
      taxNumber(std::move(taxNumber_)),
      customerType(customerType_),
      dateCreatedMicros(dateCreatedMicros_ ? *dateCreatedMicros_ : Clock::nowMicros()),
      status(status_),
      usageCount(usageCount_) {}

QDateTime CustomerModel::dateCreated() const { return timeconv::localFromMicros(dateCreatedMicros); }

CustomerModel CustomerModel::fromMap(const norv::Map& m) {
  CustomerModel c;
  // An absent or null id gets a new identifier at each read.
  c.id = field(m, "id") ? text(m, "id", {}) : ids::newId();
  c.fullName = requiredText(m, "fullName");
  c.phone = requiredText(m, "phone");
  c.email = requiredText(m, "email");
  c.billingAddress = requiredText(m, "billingAddress");
  c.taxNumber = text(m, "taxNumber", {});
  c.customerType = customerTypeFromName(text(m, "customerType", {}));
  // The date must be a text that isotime::parse accepts, such as "2025-03-07T10:05:30.123"; any
  // other text throws RecordError naming that text.
  const QString created = requiredText(m, "dateCreated");
  const auto micros = isotime::parse(created);
  if (!micros) throw RecordError("Key \"dateCreated\" holds no date-time: " + created.toStdString());
  c.dateCreatedMicros = *micros;
  c.status = customerStatusFromName(text(m, "status", {}));
  c.usageCount = integer(m, "usageCount", 0);
  return c;
}

CustomerModel CustomerModel::fromValue(const norv::Value& value) { return fromMap(asRecord(value, "customer")); }

norv::Map CustomerModel::toMap() const {
  norv::Map m;
  m.append("id", textValue(id));
  m.append("fullName", textValue(fullName));
  m.append("phone", textValue(phone));
  m.append("email", textValue(email));
  m.append("billingAddress", textValue(billingAddress));
  m.append("taxNumber", textValue(taxNumber));
  m.append("customerType", textValue(toName(customerType)));
  // Written as local time without a zone, so the text depends on the machine's time zone at the
  // time of writing, and parse reads it back as local time.
  m.append("dateCreated", textValue(isotime::format(dateCreatedMicros)));
  m.append("status", textValue(toName(status)));
  m.append("usageCount", std::int64_t{usageCount});
  return m;
}
