/*
 * Creates categories and converts them to and from stored record maps, with both dates kept as
 * integer milliseconds since the epoch.
 */
#include "models/category.h"

#include "models/map_read.h"
#include "utils/clock.h"
#include "utils/ids.h"

using namespace mapread;

Category::Category(QString name_) : id(ids::newId()), name(std::move(name_)) {
  createdAt = Clock::now();
  updatedAt = createdAt;
}

namespace {
// An absent or null date key gives the current time rather than the epoch, so a record without
// dates reads as made now. A present value that is not an integer throws RecordError through
// integer.
QDateTime dateFromMillis(const norv::Map& m, const char* key) {
  if (field(m, key) == nullptr) return Clock::now();
  return QDateTime::fromMSecsSinceEpoch(integer(m, key, 0));
}
}  // namespace

Category Category::fromMap(const norv::Map& m) {
  Category c;
  // An absent or null id gets a fresh one, so each read of such a record yields a different id
  // until the category is stored back.
  c.id = field(m, "id") ? text(m, "id", {}) : ids::newId();
  c.name = text(m, "name", {});
  c.imageUrl = text(m, "imageUrl", {});
  c.description = text(m, "description", {});
  c.isActive = boolean(m, "isActive", true);
  c.displayOrder = integer(m, "displayOrder", 0);
  c.createdAt = dateFromMillis(m, "createdAt");
  c.updatedAt = dateFromMillis(m, "updatedAt");
  c.usageCount = integer(m, "usageCount", 0);
  c.additionalInfo = stringKeyedMap(m, "additionalInfo");
  return c;
}

Category Category::fromValue(const norv::Value& value) { return fromMap(asRecord(value, "category")); }

norv::Map Category::toMap() const {
  norv::Map m;
  m.append("id", textValue(id));
  m.append("name", textValue(name));
  m.append("imageUrl", textValue(imageUrl));
  m.append("description", textValue(description));
  m.append("isActive", isActive);
  m.append("displayOrder", std::int64_t{displayOrder});
  m.append("createdAt", std::int64_t{createdAt.toMSecsSinceEpoch()});
  m.append("updatedAt", std::int64_t{updatedAt.toMSecsSinceEpoch()});
  m.append("usageCount", std::int64_t{usageCount});
  m.append("additionalInfo", additionalInfo);
  return m;
}
