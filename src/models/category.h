// A product category, stored in the categories box under its id.
#pragma once

#include <QDateTime>
#include <QString>

#include "store/value.h"

class Category {
 public:
  // A new category with a new id and createdAt/updatedAt now.
  explicit Category(QString name);

  QString id;
  QString name;
  QString imageUrl;
  QString description;
  bool isActive = true;
  qint64 displayOrder = 0;
  QDateTime createdAt;
  QDateTime updatedAt;
  qint64 usageCount = 0;
  norv::Map additionalInfo;

  // Absent or null keys take their defaults; wrong kinds throw RecordError.
  static Category fromMap(const norv::Map& map);
  static Category fromValue(const norv::Value& value);
  // 10 entries in declaration order; dates as integer milliseconds.
  norv::Map toMap() const;

 private:
  Category() = default;
};
