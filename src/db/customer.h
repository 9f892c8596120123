// Customers in the customers box, and the customer attached to the open
// bill, the main box key "curCustomer".
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "models/customer.h"
#include "store/norv.h"

class CustomerDB {
 public:
  CustomerDB(std::shared_ptr<norv::Box> customers, std::shared_ptr<norv::Box> mainBox);

  static constexpr const char* kCurrentCustomerKey = "curCustomer";

  // The customer under id, or none. Throws RecordError when it cannot be read.
  std::optional<CustomerModel> getCustomer(const QString& id) const;
  // Every stored customer, newest dateCreated first. Throws RecordError.
  std::vector<CustomerModel> getAllCustomers() const;
  // Stores customer.toMap() under customer.id; completes when written.
  norv::Completion<> saveCustomer(const CustomerModel& customer);
  // Stores the customer whether or not it exists; completes when written.
  norv::Completion<> updateCustomer(const CustomerModel& customer);
  // Gives the stored customer under id another status (archived customers
  // are `inactive`; restoring makes them `active`); nothing when absent (the
  // completion is then already completed).
  norv::Completion<> setStatus(const QString& id, CustomerStatus status);

  // The current customer (main box "curCustomer", looked up among the customers).
  norv::Completion<> setCurrentCustomer(const QString& id);
  norv::Completion<> removeCurrentCustomer();
  // None when no customer is attached or the attached one is not stored.
  std::optional<CustomerModel> getCurrentCustomer() const;

  const std::shared_ptr<norv::Box>& box() const { return box_; }
  const std::shared_ptr<norv::Box>& mainBox() const { return main_; }

 private:
  std::shared_ptr<norv::Box> box_;
  std::shared_ptr<norv::Box> main_;
};
