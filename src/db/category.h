// Categories in the categories box, by id.
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include <QString>

#include "models/category.h"
#include "store/norv.h"

// A category name refused: blank, or the name of another category (compared
// without surrounding spaces and case). what() is the message to show.
class CategoryNameRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CategoryDB {
 public:
  explicit CategoryDB(std::shared_ptr<norv::Box> box) : box_(std::move(box)) {}

  // Every stored category in key order. Throws RecordError when one cannot be read.
  std::vector<Category> getAllCategories() const;
  // Stores category.toMap() under category.id; completes when written.
  // Throws CategoryNameRefused, before anything changes, when the name is
  // blank or another category has it.
  norv::Completion<> saveCategory(const Category& category);
  // The message a name gets ("" when it may be stored for the category
  // under exceptId). Throws RecordError when a category cannot be read.
  QString checkName(const QString& name, const QString& exceptId = {}) const;
  // Removes the category under id (nothing when absent). Products that name
  // it are the caller's to move first.
  norv::Completion<> removeCategory(const QString& id);
  // Stores new categories in one write; their names are checked as
  // saveCategory checks them, among themselves too.
  norv::Completion<> saveCategories(const std::vector<Category>& categories);
  // Removes the categories under the ids in one write.
  norv::Completion<> removeCategories(const std::vector<QString>& ids);

 private:
  std::shared_ptr<norv::Box> box_;
};
