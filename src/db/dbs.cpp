/*
 * Opens every box in kBoxNames one at a time, each opening started from the completion callback of
 * the one before, and fills one shared Boxes with the boxes it keeps. openAllBoxes starts the
 * chain at index 0, and openFrom calls itself with the next index until it passes the last name,
 * then completes with a copy of Boxes. The first failure, whether thrown by openBox or reported by
 * its completion, fails the result with a BoxOpenError and stops the chain.
 */
#include "db/dbs.h"

namespace {

// Turns the exception into text for BoxOpenError: what() for a std::exception, a fixed phrase for
// anything else.
std::string describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

// Where each box of kBoxNames is kept; null for the box that is opened but
// not kept.
std::shared_ptr<norv::Box>* slotFor(Boxes& boxes, std::size_t index) {
  switch (index) {
    case 0: return &boxes.main;
    case 1: return &boxes.products;
    case 2: return nullptr;  // "bOrders": opened so its file exists, never used
    case 3: return &boxes.categories;
    case 4: return &boxes.bills;
    case 5: return &boxes.customers;
    case 6: return &boxes.reports;
    default: return nullptr;
  }
}

void openFrom(norv::NorvImpl& norv, std::size_t index, std::shared_ptr<Boxes> boxes, norv::Completion<Boxes> done) {
  if (index == std::size(kBoxNames)) {
    done.complete(*boxes);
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
  // boxes is a shared_ptr, so the Boxes being filled outlives each step; norv is captured by
  // reference and must outlive the whole chain.
  opening.then([&norv, index, boxes, done, opening, name] {
    if (auto e = opening.error()) {
      done.fail(std::make_exception_ptr(BoxOpenError(name, e, describe(e))));
      return;
    }
    if (auto* slot = slotFor(*boxes, index)) *slot = opening.wait();
    openFrom(norv, index + 1, boxes, done);
  });
}

}  // namespace

norv::Completion<Boxes> openAllBoxes(norv::NorvImpl& norv) {
  norv::Completion<Boxes> done;
  openFrom(norv, 0, std::make_shared<Boxes>(), done);
  return done;
}
