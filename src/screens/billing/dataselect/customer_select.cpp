/*
 * Builds the customer picker and the dialog that runs it. The constructor loads all customers and
 * turns each into one list row, in the same order. A chosen row index maps straight back into
 * customers_. selectCustomer wraps the picker in a modal dialog and hands the caller the chosen
 * customer with a function that closes that dialog.
 */
#include "screens/billing/dataselect/customer_select.h"

#include <QDebug>
#include <QDialog>
#include <QPointer>

#include <exception>

#include "db/app_data.h"
#include "screens/app_context.h"

SelectCustomer::SelectCustomer(AppContext& context, std::function<void(const CustomerModel&)> onChosen, QWidget* parent)
    : PickList(
          QStringLiteral("Select Customer"), QStringLiteral("Search Customer"),
          [this, onChosen = std::move(onChosen)](int row) {
            // row indexes customers_ directly, because the rows were built one per customer in the
            // same order; the customer is copied before the callback runs.
            const CustomerModel chosen = customers_[std::size_t(row)];
            if (onChosen) onChosen(chosen);
          },
          parent) {
  setObjectName(QStringLiteral("selectCustomer"));
  QString currentId;
  // If loading all customers fails, the list opens empty; if only the current-customer read fails,
  // the list is full but no row is ticked.
  try {
    customers_ = context.data().customers().getAllCustomers();
    if (const auto current = context.data().customers().getCurrentCustomer()) currentId = current->id;
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading customers: " << e.what();
  }
  std::vector<PickListModel::Row> rows;
  rows.reserve(customers_.size());
  for (const CustomerModel& c : customers_)
    rows.push_back({c.fullName, c.phone, {c.fullName, c.phone, c.email}, !currentId.isEmpty() && c.id == currentId});
  model()->setRows(std::move(rows));
}

void selectCustomer(AppContext& context, QWidget* parent,
                    std::function<void(const CustomerModel&, const std::function<void()>& close)> onChosen,
                    std::function<bool()> scanInProgress) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("customerSearchDialog"));
  // The guard turns close into a no-op once the dialog object is destroyed, instead of calling
  // accept on a dead object.
  QPointer<QDialog> guard(&dialog);
  auto close = [guard] {
    if (guard) guard->accept();
  };
  auto* body = new SelectCustomer(
      context,
      [onChosen = std::move(onChosen), close](const CustomerModel& c) {
        if (onChosen) onChosen(c, close);
      },
      &dialog);
  body->scanInProgress = std::move(scanInProgress);
  runPickDialog(context, parent, QStringLiteral("Select Customer"), body, dialog);
}
