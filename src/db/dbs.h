// The process-wide handles of the open boxes. Start-up opens the seven boxes
// one after the other and keeps six of them here ("bOrders" is opened and
// dropped); every repository and settings group reaches its box through them.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "store/norv.h"

namespace norv {
class Box;
class NorvImpl;
}  // namespace norv

// The handles, empty until the boxes are open.
extern std::shared_ptr<norv::Box> mainBox;        // "bMain"
extern std::shared_ptr<norv::Box> productsBox;    // "bProducts"
extern std::shared_ptr<norv::Box> categoriesBox;  // "bCategories"
extern std::shared_ptr<norv::Box> billBox;        // "bBills"
extern std::shared_ptr<norv::Box> customerBox;    // "bCustomers"
extern std::shared_ptr<norv::Box> reportsBox;     // "bReports"

// The holder through which repositories and screens reach the boxes. Each
// member yields the same box object as its handle; reading one whose box is
// not open throws std::logic_error.
class DB {
 public:
  static std::shared_ptr<norv::Box> main();
  static std::shared_ptr<norv::Box> products();
  static std::shared_ptr<norv::Box> customers();
  static std::shared_ptr<norv::Box> categories();
  static std::shared_ptr<norv::Box> bills();
  static std::shared_ptr<norv::Box> reports();

  struct Boxes {
    std::shared_ptr<norv::Box> main, products, categories, bills, customers, reports;
  };
  // Sets all six handles at once (start-up does it box by box; tests use it
  // to point the handles at their own boxes, or to clear them with {}).
  static void setBoxes(const Boxes& boxes);
};

// Why start-up could not open a box: the box's name and the store's error.
class BoxOpenError : public std::runtime_error {
 public:
  BoxOpenError(std::string boxName, std::exception_ptr cause, const std::string& causeText)
      : std::runtime_error("Cannot open box " + boxName + ": " + causeText),
        boxName_(std::move(boxName)), cause_(std::move(cause)) {}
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
// registry (which must be initialised with its directory), setting each
// handle as its box opens. Asynchronous: the completion is completed on the
// owner thread once all are open, or failed with a BoxOpenError at the first
// box that cannot be opened (the later boxes are not opened). Call it on the
// owner thread and keep the owner loop running until the completion is done.
norv::Completion<> openAllBoxes(norv::NorvImpl& norv);
