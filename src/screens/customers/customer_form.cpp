#include "screens/customers/customer_form.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/guarded.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "db/app_data.h"
#include "screens/app_context.h"

namespace {
OutlinedTextField* field(const QString& label, const QString& value, const char* name, QWidget* parent) {
  auto* f = new OutlinedTextField(label, value, parent);
  f->setObjectName(QString::fromLatin1(name));
  f->lineEdit()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Edit"));
  return f;
}
}  // namespace

CustomerForm::CustomerForm(AppContext& context, const QString& heading, std::optional<CustomerModel> editing,
                           QString failureText, OnSaved onSaved, QWidget* parent)
    : QWidget(parent), context_(context), editing_(std::move(editing)), failureText_(std::move(failureText)),
      onSaved_(std::move(onSaved)) {
  setObjectName(QStringLiteral("customerForm"));
  const CustomerModel* c = editing_ ? &*editing_ : nullptr;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = text(heading, {.weight = 600, .size = 22}, this);
  title->setObjectName(QStringLiteral("heading"));
  column->addWidget(title);
  column->addSpacing(20);

  name_ = field(QStringLiteral("Customer Name"), c ? c->fullName : QString(), "customerName", this);
  nameMsg_ = text(QString(), {.colour = errorColor, .size = 12}, this);
  nameMsg_->setObjectName(QStringLiteral("nameMessage"));
  nameMsg_->hide();
  address_ = field(QStringLiteral("Address"), c ? c->billingAddress : QString(), "address", this);
  phone_ = field(QStringLiteral("Phone"), c ? c->phone : QString(), "phone", this);
  email_ = field(QStringLiteral("Email"), c ? c->email : QString(), "email", this);
  taxNumber_ = field(QStringLiteral("Tax Number"), c ? c->taxNumber : QString(), "taxNumber", this);
  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("customerType"));
  type_->addItem(QStringLiteral("Individual"), QStringLiteral("individual"));
  type_->addItem(QStringLiteral("Business"), QStringLiteral("business"));
  type_->setCurrentIndex(c && c->customerType == CustomerType::business ? 1 : 0);
  type_->setMinimumHeight(52);
  {
    QFont f = type_->font();
    f.setPixelSize(15);
    type_->setFont(f);
  }

  column->addWidget(name_);
  column->addWidget(nameMsg_);
  column->addSpacing(16);
  for (QWidget* w : {static_cast<QWidget*>(address_), static_cast<QWidget*>(phone_),
                     static_cast<QWidget*>(email_), static_cast<QWidget*>(taxNumber_)}) {
    column->addWidget(w);
    column->addSpacing(16);
  }
  column->addWidget(text(QStringLiteral("Customer Type"), {.colour = QColor(73, 69, 79), .size = 13}, this));
  column->addSpacing(4);
  column->addWidget(type_);
  column->addSpacing(10);
  submit_ = new SubmitButton([this] { submit(); }, QStringLiteral("Submit"), this);
  submit_->setObjectName(QStringLiteral("submitButton"));
  column->addWidget(submit_, 0, Qt::AlignHCenter);
}

QString CustomerForm::nameMessage() const { return nameMsg_->isHidden() ? QString() : nameMsg_->text(); }

void CustomerForm::submit() {
  if (saving_) return;
  if (name_->text().isEmpty()) {
    nameMsg_->setText(QStringLiteral("Please enter customer name"));
    nameMsg_->show();
    return;
  }
  nameMsg_->hide();
  const CustomerType type = customerTypeFromName(type_->currentData().toString());
  std::optional<CustomerModel> built;
  norv::Completion<> stored;
  try {
    if (editing_) {
      built.emplace(name_->text(), phone_->text(), email_->text(), address_->text(), taxNumber_->text(), type,
                    CustomerStatus::active, editing_->id, editing_->dateCreatedMicros, editing_->usageCount);
      stored = context_.data().customers().updateCustomer(*built);
    } else {
      built.emplace(name_->text(), phone_->text(), email_->text(), address_->text(), taxNumber_->text(), type,
                    CustomerStatus::active);
      stored = context_.data().customers().saveCustomer(*built);
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error saving customer:" << e.what();
    snack(this, failureText_, errorColor, makeIcon(Icon::Error, Qt::white));
    return;
  }
  saving_ = true;
  submit_->setEnabled(false);
  const CustomerModel customer = *built;
  onDone(stored, this, [this, stored, customer] {
    saving_ = false;
    submit_->setEnabled(true);
    if (const std::exception_ptr error = stored.error()) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        qDebug().noquote() << "Error saving customer:" << e.what();
      } catch (...) {
      }
      snack(this, failureText_, errorColor, makeIcon(Icon::Error, Qt::white));
      return;
    }
    if (onSaved_) onSaved_(customer);
    Q_EMIT saved(customer);
  });
}

void runCustomerDialog(AppContext& context, QWidget* parent, const QString& title, CustomerForm* form) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("customerDialog"));
  dialog.setWindowTitle(title);
  dialog.setModal(true);
  const int windowWidth = parent ? parent->window()->width() : 1200;
  form->setParent(&dialog);
  form->setFixedWidth(std::max(360, int(windowWidth * 0.3)));
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(24, 24, 24, 24);
  column->addWidget(form);
  QObject::connect(form, &CustomerForm::saved, &dialog, [&dialog] { dialog.accept(); });
  context.dialogs().exec(dialog);
}
