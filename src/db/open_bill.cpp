/*
 * Reads and writes the open bill as a list of line maps under one main box key. Reading throws
 * when the value is not a list, and saving an empty bill goes to removal instead.
 */
#include "db/open_bill.h"

#include <string>

#include "models/record_error.h"

std::vector<BillItemModel> OpenBillDB::getOpenBill() const {
  const auto v = box_->find(kOpenBillKey);
  // A missing key and a stored null both read as no open bill.
  if (!v || v->isNull()) return {};
  const auto* list = v->getIf<norv::List>();
  if (list == nullptr) {
    throw RecordError(std::string("Key \"") + kOpenBillKey + "\" holds " + norv::kindName(v->kind()) +
                      ", expected a list");
  }
  std::vector<BillItemModel> lines;
  lines.reserve(list->size());
  // fromValue may throw on an unreadable line, which fails the whole read.
  for (const norv::Value& line : *list) lines.push_back(BillItemModel::fromValue(line));
  return lines;
}

bool OpenBillDB::hasOpenBill() const {
  const auto v = box_->find(kOpenBillKey);
  if (!v) return false;
  const auto* list = v->getIf<norv::List>();
  // Never throws: a value that is not a list counts as no bill here, while getOpenBill throws on
  // it.
  return list != nullptr && !list->empty();
}

norv::Completion<> OpenBillDB::saveOpenBill(const std::vector<BillItemModel>& lines) {
  if (lines.empty()) return removeOpenBill();
  norv::List list;
  list.reserve(lines.size());
  for (const auto& line : lines) list.emplace_back(line.toMap());
  return box_->put(kOpenBillKey, std::move(list));
}

norv::Completion<> OpenBillDB::removeOpenBill() {
  // Clearing a till that holds nothing stored writes nothing.
  if (!box_->containsKey(kOpenBillKey)) {
    norv::Completion<> done;
    done.complete();
    return done;
  }
  return box_->deleteKey(kOpenBillKey);
}
