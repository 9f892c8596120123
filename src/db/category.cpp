#include "db/category.h"

std::vector<Category> CategoryDB::getAllCategories() const {
  std::vector<Category> out;
  out.reserve(box_->length());
  box_->forEach([&](const norv::Key&, const norv::Value& value) {
    if (!value.isNull()) out.push_back(Category::fromValue(value));
  });
  return out;
}

norv::Completion<> CategoryDB::saveCategory(const Category& category) {
  return box_->put(norv::Key(category.id.toStdString()), category.toMap());
}
