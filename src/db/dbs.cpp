#include "db/dbs.h"

#include <stdexcept>

std::shared_ptr<norv::Box> mainBox;
std::shared_ptr<norv::Box> productsBox;
std::shared_ptr<norv::Box> categoriesBox;
std::shared_ptr<norv::Box> billBox;
std::shared_ptr<norv::Box> customerBox;
std::shared_ptr<norv::Box> reportsBox;

namespace {

const std::shared_ptr<norv::Box>& checked(const std::shared_ptr<norv::Box>& handle,
                                          const char* name) {
  if (!handle) throw std::logic_error(std::string("The box ") + name + " is not open");
  return handle;
}

std::string describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

// The handle that keeps each box, in the order of kBoxNames; null for the
// box that is opened but not kept.
std::shared_ptr<norv::Box>* handleFor(std::size_t index) {
  switch (index) {
    case 0: return &mainBox;
    case 1: return &productsBox;
    case 2: return nullptr;  // "bOrders": opened so its file exists, never used
    case 3: return &categoriesBox;
    case 4: return &billBox;
    case 5: return &customerBox;
    case 6: return &reportsBox;
    default: return nullptr;
  }
}

void openFrom(norv::NorvImpl& norv, std::size_t index, norv::Completion<> done) {
  if (index == std::size(kBoxNames)) {
    done.complete();
    return;
  }
  const std::string name = kBoxNames[index];
  norv::Completion<std::shared_ptr<norv::Box>> opening;
  try {
    opening = norv.openBox(name);
  } catch (...) {
    const auto e = std::current_exception();
    done.fail(std::make_exception_ptr(BoxOpenError(name, e, describe(e))));
    return;
  }
  opening.then([&norv, index, done, opening, name] {
    if (auto e = opening.error()) {
      done.fail(std::make_exception_ptr(BoxOpenError(name, e, describe(e))));
      return;
    }
    if (auto* handle = handleFor(index)) *handle = opening.wait();
    openFrom(norv, index + 1, done);
  });
}

}  // namespace

std::shared_ptr<norv::Box> DB::main() { return checked(mainBox, "bMain"); }
std::shared_ptr<norv::Box> DB::products() { return checked(productsBox, "bProducts"); }
std::shared_ptr<norv::Box> DB::customers() { return checked(customerBox, "bCustomers"); }
std::shared_ptr<norv::Box> DB::categories() { return checked(categoriesBox, "bCategories"); }
std::shared_ptr<norv::Box> DB::bills() { return checked(billBox, "bBills"); }
std::shared_ptr<norv::Box> DB::reports() { return checked(reportsBox, "bReports"); }

void DB::setBoxes(const Boxes& boxes) {
  mainBox = boxes.main;
  productsBox = boxes.products;
  categoriesBox = boxes.categories;
  billBox = boxes.bills;
  customerBox = boxes.customers;
  reportsBox = boxes.reports;
}

norv::Completion<> openAllBoxes(norv::NorvImpl& norv) {
  norv::Completion<> done;
  openFrom(norv, 0, done);
  return done;
}
