// The bill in progress at the till, kept in the main box under "openBill"
// beside the current customer ("curCustomer"): a list of line maps, in the
// order the bill shows them, each as BillItemModel::toMap writes it. The
// billing screen is rebuilt every time its section is shown, so this key is
// what carries the open bill across section changes and restarts.
#pragma once

#include <memory>
#include <vector>

#include "models/bill_items.h"
#include "store/norv.h"

class OpenBillDB {
 public:
  explicit OpenBillDB(std::shared_ptr<norv::Box> mainBox) : box_(std::move(mainBox)) {}

  static constexpr const char* kOpenBillKey = "openBill";

  // The stored lines in order; empty when no bill is open. Throws
  // RecordError when the stored value is not a list of readable lines.
  std::vector<BillItemModel> getOpenBill() const;
  // Whether a bill with at least one line is stored, without reading the
  // lines (a stored value that is not a list counts as none).
  bool hasOpenBill() const;
  // Puts `lines` in place of the stored bill; an empty bill removes the key.
  // Completes when written.
  norv::Completion<> saveOpenBill(const std::vector<BillItemModel>& lines);
  norv::Completion<> removeOpenBill();

  const std::shared_ptr<norv::Box>& box() const { return box_; }

 private:
  std::shared_ptr<norv::Box> box_;
};
