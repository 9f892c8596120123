// Categories in the categories box, by id.
#pragma once

#include <memory>
#include <vector>

#include "models/category.h"
#include "store/norv.h"

class CategoryDB {
 public:
  explicit CategoryDB(std::shared_ptr<norv::Box> box) : box_(std::move(box)) {}

  // Every stored category in key order. Throws RecordError when one cannot be read.
  std::vector<Category> getAllCategories() const;
  // Stores category.toMap() under category.id; completes when written.
  norv::Completion<> saveCategory(const Category& category);

 private:
  std::shared_ptr<norv::Box> box_;
};
