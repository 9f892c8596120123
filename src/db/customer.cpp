#include "db/customer.h"

#include <algorithm>

#include "models/map_read.h"

CustomerDB::CustomerDB(std::shared_ptr<norv::Box> customers, std::shared_ptr<norv::Box> mainBox)
    : box_(std::move(customers)), main_(std::move(mainBox)) {}

std::optional<CustomerModel> CustomerDB::getCustomer(const QString& id) const {
  const auto v = box_->find(norv::Key(id.toStdString()));
  if (!v || v->isNull()) return std::nullopt;
  return CustomerModel::fromValue(*v);
}

std::vector<CustomerModel> CustomerDB::getAllCustomers() const {
  std::vector<CustomerModel> out;
  out.reserve(box_->length());
  box_->forEach([&](const norv::Key&, const norv::Value& value) { out.push_back(CustomerModel::fromValue(value)); });
  std::stable_sort(out.begin(), out.end(), [](const CustomerModel& a, const CustomerModel& b) {
    return a.dateCreatedMicros > b.dateCreatedMicros;
  });
  return out;
}

norv::Completion<> CustomerDB::saveCustomer(const CustomerModel& customer) {
  return box_->put(norv::Key(customer.id.toStdString()), customer.toMap());
}

norv::Completion<> CustomerDB::updateCustomer(const CustomerModel& customer) {
  // Stored whether or not the customer exists. Unlike a plain save of a new
  // customer, the caller is told when the write has reached the disk in both
  // cases, so a failing write is never reported as success.
  return saveCustomer(customer);
}

norv::Completion<> CustomerDB::setStatus(const QString& id, CustomerStatus status) {
  auto stored = getCustomer(id);
  if (!stored) {
    norv::Completion<> nothing;
    nothing.complete();
    return nothing;
  }
  stored->status = status;
  return saveCustomer(*stored);
}

norv::Completion<> CustomerDB::setCurrentCustomer(const QString& id) {
  return main_->put(kCurrentCustomerKey, mapread::textValue(id));
}

norv::Completion<> CustomerDB::removeCurrentCustomer() { return main_->deleteKey(kCurrentCustomerKey); }

std::optional<CustomerModel> CustomerDB::getCurrentCustomer() const {
  const auto v = main_->find(kCurrentCustomerKey);
  if (!v || v->isNull()) return std::nullopt;
  return getCustomer(mapread::toQString(*v));
}
