/*
 * Keeps categories in a norv box keyed by id, each stored as the category's map. A name is checked
 * against every stored category before any put. saveCategories also checks the batch against
 * itself and throws CategoryNameRefused before its single putAll, so a refused batch writes
 * nothing. Removals go straight to the box by key.
 */
#include "db/category.h"

#include <QStringList>

std::vector<Category> CategoryDB::getAllCategories() const {
  std::vector<Category> out;
  out.reserve(box_->length());
  box_->forEach([&](const norv::Key&, const norv::Value& value) {
    // Null values are skipped, so a nulled entry does not count as a category.
    if (!value.isNull()) out.push_back(Category::fromValue(value));
  });
  return out;
}

QString CategoryDB::checkName(const QString& name, const QString& exceptId) const {
  const QString wanted = name.trimmed();
  if (wanted.isEmpty()) return QStringLiteral("Please enter a category name");
  // Reads the whole box on every call, so saveCategories reads it once per category.
  for (const Category& c : getAllCategories()) {
    // Skipping exceptId lets a category be saved again under its own name.
    if (c.id != exceptId && c.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
      return QStringLiteral("A category named \"%1\" already exists").arg(c.name.trimmed());
  }
  return {};
}

norv::Completion<> CategoryDB::saveCategory(const Category& category) {
  if (const QString refused = checkName(category.name, category.id); !refused.isEmpty())
    throw CategoryNameRefused(refused.toStdString());
  return box_->put(norv::Key(category.id.toStdString()), category.toMap());
}

norv::Completion<> CategoryDB::removeCategory(const QString& id) {
  return box_->deleteKey(norv::Key(id.toStdString()));
}

norv::Completion<> CategoryDB::saveCategories(const std::vector<Category>& categories) {
  std::vector<std::pair<norv::Key, norv::Value>> entries;
  QStringList names;
  for (const Category& c : categories) {
    if (const QString refused = checkName(c.name, c.id); !refused.isEmpty())
      throw CategoryNameRefused(refused.toStdString());
    // Names are trimmed and case-folded, so "Tea" and " tea " in one batch are refused as the same
    // name even when neither is stored yet.
    const QString folded = c.name.trimmed().toCaseFolded();
    if (names.contains(folded))
      throw CategoryNameRefused(
          QStringLiteral("A category named \"%1\" already exists").arg(c.name.trimmed()).toStdString());
    names << folded;
    entries.emplace_back(norv::Key(c.id.toStdString()), norv::Value(c.toMap()));
  }
  return box_->putAll(std::move(entries));
}

norv::Completion<> CategoryDB::removeCategories(const std::vector<QString>& ids) {
  std::vector<norv::Key> keys;
  keys.reserve(ids.size());
  for (const QString& id : ids) keys.emplace_back(id.toStdString());
  return box_->deleteAll(keys);
}
