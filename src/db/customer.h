// Customers in a customers box (callers pass DB::customers()), and the
// customer attached to the open bill, the main box key "curCustomer".
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "models/customer.h"
#include "store/norv.h"

class CustomerDB {
 public:
  explicit CustomerDB(std::shared_ptr<norv::Box> box);

  // The customer under id, or none. Throws RecordError when it cannot be read.
  std::optional<CustomerModel> getCustomer(const QString& id) const;
  // Every stored customer, newest dateCreated first. Throws RecordError.
  std::vector<CustomerModel> getAllCustomers() const;
  // Stores customer.toMap() under customer.id; completes when written.
  norv::Completion<> saveCustomer(const CustomerModel& customer);
  // Stores the customer whether or not it exists; completes when written.
  norv::Completion<> updateCustomer(const CustomerModel& customer);

  // The current customer (DB::main() "curCustomer", looked up in DB::customers()).
  static void setCurrentCustomer(const QString& id);
  static void removeCurrentCustomer();
  // None when no customer is attached or the attached one is not stored.
  static std::optional<CustomerModel> getCurrentCustomer();

 private:
  std::shared_ptr<norv::Box> box_;
};
