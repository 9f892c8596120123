// Bills in the bills box, by id.
//
// An index of the bills by createdAt (with each bill's totals) is kept in
// step with the box (see BoxIndex). Copies of a BillDB share one index; the
// application context keeps the one the program uses, so it is built once.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <QString>

#include "models/bill.h"
#include "store/norv.h"

// What the sales figures need of a bill, without its lines.
struct BillSummary {
  qint64 createdAtMicros = 0;  // microseconds since the epoch
  double amount = 0;           // BillModel::figures().total
  double total() const { return amount; }
};

class BillIndex;

class BillDB {
 public:
  explicit BillDB(std::shared_ptr<norv::Box> box);

  // Stores bill.toMap() under bill.id; completes when written.
  norv::Completion<> saveBill(const BillModel& bill);
  // One page (from 1) of all stored bills, newest first (equal times in key
  // order); empty past the end. Throws RecordError when any stored bill
  // cannot be read.
  std::vector<BillModel> getPaginatedBills(int page, int pageSize) const;
  // The number of records in the box.
  qint64 totalCount() const;

  // Every stored bill, oldest first (equal times in key order), from the
  // index: nothing is decoded or copied. The vector is the index's own and
  // follows every change of the box, so do not write bills while walking it.
  // Throws RecordError when any stored bill cannot be read.
  const std::vector<BillSummary>& summaries() const;
  // Every stored bill decoded, in key order. Throws RecordError.
  std::vector<BillModel> allBills() const;
  // The returns stored for the bill `billId` (those whose "returnOf" is it),
  // oldest first (equal times by number). Other bills are read in place, not decoded. Throws
  // RecordError when a return cannot be read.
  std::vector<BillModel> returnsOf(const QString& billId) const;

  // Builds the index for up to `budget`; true once it is complete. A start
  // after saveIndex takes the saved index and reads only the bills written
  // since.
  bool warmUp(std::chrono::microseconds budget);
  // Saves the index beside the box for the next start, when it is built and
  // changed since the one saved. `mark` is what the box's mark() gave after
  // the last write before this call. False when nothing was saved.
  bool saveIndex(const norv::FileMark& mark);
  // Whether the index was built from a saved one (and is built).
  bool startedFromSaved() const;

  const std::shared_ptr<norv::Box>& box() const { return box_; }

 private:
  BillIndex& index() const;

  std::shared_ptr<norv::Box> box_;
  std::shared_ptr<BillIndex> index_;
};
