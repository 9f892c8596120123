// Categories in the categories box (DB::categories()), by id.
#pragma once

#include <vector>

#include "models/category.h"
#include "store/norv.h"

class CategoryDB {
 public:
  // Every stored category in key order. Throws RecordError when one cannot be read.
  static std::vector<Category> getAllCategories();
  // Stores category.toMap() under category.id; completes when written.
  static norv::Completion<> saveCategory(const Category& category);
};
