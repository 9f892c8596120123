#include "db/category.h"

#include "db/dbs.h"

std::vector<Category> CategoryDB::getAllCategories() {
  auto box = DB::categories();
  std::vector<Category> out;
  out.reserve(box->length());
  box->forEach([&](const norv::Key&, const norv::Value& value) {
    if (!value.isNull()) out.push_back(Category::fromValue(value));
  });
  return out;
}

norv::Completion<> CategoryDB::saveCategory(const Category& category) {
  return DB::categories()->put(norv::Key(category.id.toStdString()), category.toMap());
}
