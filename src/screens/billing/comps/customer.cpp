/*
 * Shows the customer attached to the bill in progress and one button that opens the customer
 * search. The constructor builds the column of a heading, three detail labels and two buttons,
 * subscribes to the current-customer key of the main box, then calls refresh once so the panel is
 * drawn before any change arrives. refresh is the only place that reads the customer. It sets both
 * the label texts and which button shows, so exactly one of "Select Customer" and "Change
 * Customer" is visible after each call.
 */
#include "screens/billing/comps/customer.h"

#include <QDebug>
#include <QLabel>

#include "components/common/guarded.h"
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/billing/dialogs/checkout.h"

BillCustomer::BillCustomer(AppContext& context, std::function<void()> onSelect, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("billCustomer"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(4);
  column->addWidget(
      text(QStringLiteral("Customer Details:"), {.colour = primaryColor, .weight = 700, .size = 16}, this));
  column->addWidget(br(6, this));
  name_ = text(QString(), {.weight = 700, .size = 15}, this);
  name_->setObjectName(QStringLiteral("customerName"));
  address_ = text(QString(), {}, this);
  address_->setObjectName(QStringLiteral("customerAddress"));
  address_->setWordWrap(true);
  phone_ = text(QString(), {}, this);
  phone_->setObjectName(QStringLiteral("customerPhone"));
  // The labels stay in the column when there is no customer, and refresh only hides them; the
  // stretch below keeps the buttons at the bottom either way.
  for (QLabel* l : {name_, address_, phone_}) column->addWidget(l);
  column->addStretch(1);

  select_ = new QPushButton(QStringLiteral("Select Customer"), this);
  select_->setObjectName(QStringLiteral("selectCustomerButton"));
  select_->setIcon(makeIcon(Icon::Person, Qt::white, 18));
  select_->setStyleSheet(elevatedButtonStyle());
  change_ = new QPushButton(QStringLiteral("Change Customer"), this);
  change_->setObjectName(QStringLiteral("changeCustomerButton"));
  change_->setStyleSheet(elevatedButtonStyle(errorColor));
  for (QPushButton* b : {select_, change_}) {
    b->setMinimumHeight(40);
    // With no focus and no auto-default, a keyboard Enter, such as one ending a scanned code,
    // cannot press either button.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(QStringLiteral("Customer search (F4)"));
    b->setCursor(Qt::PointingHandCursor);
    // Both buttons run the same callback, and an empty onSelect makes a click do nothing.
    connect(b, &QPushButton::clicked, this, [onSelect] {
      if (onSelect) onSelect();
    });
    column->addWidget(b);
  }

  onChanged(context.data().boxes().main->listenable({norv::Key(std::string(CustomerDB::kCurrentCustomerKey))}), this,
            [this] { refresh(); });
  refresh();
}

void BillCustomer::refresh() {
  std::optional<CustomerModel> customer;
  // A failed read is only logged; customer stays empty, so the panel falls back to the no-customer
  // view with "Select Customer".
  try {
    customer = context_.data().customers().getCurrentCustomer();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading the current customer: " << e.what();
  }
  hasCustomer_ = customer.has_value();
  name_->setText(customer ? customer->fullName : QString());
  address_->setText(customer ? customer->billingAddress : QString());
  phone_->setText(customer ? customer->phone : QString());
  for (QLabel* l : {name_, address_, phone_}) l->setVisible(hasCustomer_);
  select_->setVisible(!hasCustomer_);
  change_->setVisible(hasCustomer_);
}
