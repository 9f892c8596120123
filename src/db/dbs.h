// The open boxes of the program. Start-up opens the seven boxes one after
// the other and keeps six of them ("bOrders" is opened and dropped); they are
// handed to the application context, through which every repository and
// settings group reaches its box.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "store/norv.h"

// The six boxes the program keeps, all open once start-up has finished.
struct Boxes {
  std::shared_ptr<norv::Box> main;        // "bMain": settings, "curCustomer", "defaultPrinter"
  std::shared_ptr<norv::Box> products;    // "bProducts"
  std::shared_ptr<norv::Box> categories;  // "bCategories"
  std::shared_ptr<norv::Box> bills;       // "bBills"
  std::shared_ptr<norv::Box> customers;   // "bCustomers"
  std::shared_ptr<norv::Box> reports;     // "bReports"
};

// Why start-up could not open a box: the box's name and the store's error.
class BoxOpenError : public std::runtime_error {
 public:
  BoxOpenError(std::string boxName, std::exception_ptr cause, const std::string& causeText)
      : std::runtime_error("Cannot open box " + boxName + ": " + causeText),
        boxName_(std::move(boxName)),
        cause_(std::move(cause)) {}
  const std::string& boxName() const { return boxName_; }
  std::exception_ptr cause() const { return cause_; }

 private:
  std::string boxName_;
  std::exception_ptr cause_;
};

// The box names in the order start-up opens them.
inline constexpr const char* kBoxNames[] = {"bMain",  "bProducts",  "bOrders", "bCategories",
                                            "bBills", "bCustomers", "bReports"};

// Opens "bMain", "bProducts", "bOrders", "bCategories", "bBills",
// "bCustomers" and "bReports" strictly one after the other through the
// registry (which must be initialised with its directory). Asynchronous: the
// completion is completed on the owner thread with the six kept boxes once
// all are open, or failed with a BoxOpenError at the first box that cannot be
// opened (the later boxes are not opened). Call it on the owner thread and
// keep the owner loop running until the completion is done.
norv::Completion<Boxes> openAllBoxes(norv::NorvImpl& norv);
