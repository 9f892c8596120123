/*
 * Builds the customer form shared by the add and edit dialogs, checks its fields, and stores the
 * result through the customers store. The constructor fills the fields from the edited customer
 * when there is one, places a hidden message label under name, phone and e-mail, and takes a
 * snapshot that hasChanges compares against. submit checks the rules, builds a CustomerModel,
 * starts a save or an update, and uses onDone to wait for the completion before it re-enables
 * Submit and reports through onSaved and the saved signal. toggleArchived follows the same pattern
 * for a status change and then rereads the customer. runCustomerDialog places a form in a modal
 * FormDialog that accepts when the form emits saved.
 */
#include "screens/customers/customer_form.h"

#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/form_keys.h"
#include "components/common/guarded.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "configs/store_configs.h"
#include "db/app_data.h"
#include "screens/app_context.h"

namespace {
// Names both the field and its inner line edit, so each can be found by object name; "phone" gives
// "phone" and "phoneEdit".
OutlinedTextField* field(const QString& label, const QString& value, const char* name, QWidget* parent) {
  auto* f = new OutlinedTextField(label, value, parent);
  f->setObjectName(QString::fromLatin1(name));
  f->lineEdit()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Edit"));
  return f;
}
// Error label in errorColor at 12 px; it stays hidden until setMessage gives it text.
QLabel* message(const char* name, QWidget* parent) {
  auto* l = text(QString(), {.colour = errorColor, .size = 12}, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->hide();
  return l;
}
// Empty text hides the label, and messages() and nameMessage() treat a hidden label as having no
// message.
void setMessage(QLabel* label, const QString& m) {
  label->setText(m);
  label->setVisible(!m.isEmpty());
}
}  // namespace

CustomerForm::CustomerForm(AppContext& context, const QString& heading, std::optional<CustomerModel> editing,
                           QString failureText, OnSaved onSaved, QWidget* parent)
    : QWidget(parent),
      context_(context),
      editing_(std::move(editing)),
      failureText_(std::move(failureText)),
      onSaved_(std::move(onSaved)) {
  setObjectName(QStringLiteral("customerForm"));
  // Null when adding, so every field starts empty and the type box starts at Individual.
  const CustomerModel* c = editing_ ? &*editing_ : nullptr;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = text(heading, {.weight = 600, .size = 22}, this);
  title->setObjectName(QStringLiteral("heading"));
  column->addWidget(title);
  column->addSpacing(20);

  name_ = field(QStringLiteral("Customer Name"), c ? c->fullName : QString(), "customerName", this);
  // The message labels are created here but are added to the layout further down, each under its
  // own field.
  nameMsg_ = message("nameMessage", this);
  phoneMsg_ = message("phoneMessage", this);
  emailMsg_ = message("emailMessage", this);
  address_ = field(QStringLiteral("Address"), c ? c->billingAddress : QString(), "address", this);
  phone_ = field(QStringLiteral("Phone"), c ? c->phone : QString(), "phone", this);
  email_ = field(QStringLiteral("Email"), c ? c->email : QString(), "email", this);
  taxNumber_ = field(QStringLiteral("Tax Number"), c ? c->taxNumber : QString(), "taxNumber", this);
  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("customerType"));
  type_->addItem(QStringLiteral("Individual"), QStringLiteral("individual"));
  type_->addItem(QStringLiteral("Business"), QStringLiteral("business"));
  // Index 1 is Business. Any other case, including a new customer, starts at Individual. submit
  // and snapshot read back the item data ("individual"/"business").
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
  column->addWidget(address_);
  column->addSpacing(16);
  column->addWidget(phone_);
  column->addWidget(phoneMsg_);
  column->addSpacing(16);
  column->addWidget(email_);
  column->addWidget(emailMsg_);
  column->addSpacing(16);
  column->addWidget(taxNumber_);
  column->addSpacing(16);
  column->addWidget(text(QStringLiteral("Customer Type"), {.colour = QColor(73, 69, 79), .size = 13}, this));
  column->addSpacing(4);
  column->addWidget(type_);
  column->addSpacing(10);
  submit_ = new SubmitButton([this] { submit(); }, QStringLiteral("Submit"), this);
  submit_->setObjectName(QStringLiteral("submitButton"));
  column->addWidget(submit_, 0, Qt::AlignHCenter);
  // Only the edit form gets this button. archive_ stays null when adding, and the tab chain below
  // checks for that.
  if (editing_) {
    const bool archived = editing_->status == CustomerStatus::inactive;
    archive_ =
        new QPushButton(archived ? QStringLiteral("Restore Customer") : QStringLiteral("Archive Customer"), this);
    archive_->setObjectName(QStringLiteral("archiveButton"));
    // Without autoDefault, Enter pressed in a field cannot trigger this button.
    archive_->setAutoDefault(false);
    archive_->setFlat(true);
    archive_->setCursor(Qt::PointingHandCursor);
    archive_->setStyleSheet(QStringLiteral("QPushButton { color: #616161; font-size: 13px; padding: 6px; }"));
    connect(archive_, &QPushButton::clicked, this, [this] { toggleArchived(); });
    column->addSpacing(6);
    column->addWidget(archive_, 0, Qt::AlignHCenter);
  }
  // Neither button is a default, so Enter is left to FormKeys. FormKeys gets the fields in order
  // and uses submit() as its action.
  submit_->setAutoDefault(false);
  submit_->setDefault(false);
  keys_ = new FormKeys(
      {name_, address_, phone_, email_, taxNumber_, type_}, [this] { submit(); }, this);
  // Tab goes from the last field to Submit, and then to the archive button when it exists.
  if (archive_) keys_->chainTabs({submit_, archive_});
  else keys_->chainTabs({submit_});
  // The snapshot is taken after every field is filled, so a form that has just opened reports no
  // changes.
  opened_ = snapshot();
}

// A hidden label counts as no message even if it still holds old text.
QString CustomerForm::nameMessage() const { return nameMsg_->isHidden() ? QString() : nameMsg_->text(); }

// The name, phone, email order matches the layout from top to bottom. submit stops while this list
// has any entry.
QStringList CustomerForm::messages() const {
  QStringList out;
  for (QLabel* l : {nameMsg_, phoneMsg_, emailMsg_})
    if (!l->isHidden() && !l->text().isEmpty()) out << l->text();
  return out;
}

// Six values in a fixed order. The type is recorded as its item data, so switching the type counts
// as a change.
QStringList CustomerForm::snapshot() const {
  return {name_->text(),  address_->text(),   phone_->text(),
          email_->text(), taxNumber_->text(), type_->currentData().toString()};
}

bool CustomerForm::hasChanges() const { return snapshot() != opened_; }

// A blank or all-space phone passes, for example "  ". Any other text goes to
// StoreConfigs::_isValidPhone untrimmed.
QString CustomerForm::phoneRule(const QString& phone) {
  if (phone.trimmed().isEmpty() || StoreConfigs::_isValidPhone(phone)) return {};
  return QStringLiteral("Please enter a valid phone number");
}

// The e-mail is trimmed before the check, unlike the phone, but submit still stores the text as
// typed.
QString CustomerForm::emailRule(const QString& email) {
  if (email.trimmed().isEmpty() || StoreConfigs::_isValidEmail(email.trimmed())) return {};
  return QStringLiteral("Please enter a valid email address");
}

void CustomerForm::submit() {
  // While a save is pending, another press does nothing.
  if (saving_) return;
  // The name is not trimmed, so a name made only of spaces passes this check.
  setMessage(nameMsg_, name_->text().isEmpty() ? QStringLiteral("Please enter customer name") : QString());
  // A phone or e-mail kept as it was stored before these checks is not
  // held against an edit of something else.
  const bool keptPhone = editing_ && phone_->text() == editing_->phone;
  const bool keptEmail = editing_ && email_->text() == editing_->email;
  setMessage(phoneMsg_, keptPhone ? QString() : phoneRule(phone_->text()));
  setMessage(emailMsg_, keptEmail ? QString() : emailRule(email_->text()));
  // All three labels are set before this return, so every failing field shows its message at once.
  if (!messages().isEmpty()) return;
  // Maps the combo box item data back to a CustomerType.
  const CustomerType type = customerTypeFromName(type_->currentData().toString());
  std::optional<CustomerModel> built;
  norv::Completion<> stored;
  // This only catches a throw while the call is being started. A failure reported later arrives
  // through the completion.
  try {
    if (editing_) {
      // An edit keeps the customer's standing (an archived customer stays archived).
      built.emplace(name_->text(), phone_->text(), email_->text(), address_->text(), taxNumber_->text(), type,
                    editing_->status, editing_->id, editing_->dateCreatedMicros, editing_->usageCount);
      stored = context_.data().customers().updateCustomer(*built);
    } else {
      // A new customer always starts active. Only the edit branch passes an id, creation time and
      // use count.
      built.emplace(name_->text(), phone_->text(), email_->text(), address_->text(), taxNumber_->text(), type,
                    CustomerStatus::active);
      stored = context_.data().customers().saveCustomer(*built);
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error saving customer:" << e.what();
    snack(this, failureText_, errorColor, makeIcon(Icon::Error, Qt::white));
    return;
  }
  // saving_ is set only once the call has started, so a start that throws leaves the form usable.
  saving_ = true;
  submit_->setEnabled(false);
  // Copied so the callback still holds the customer after `built` goes out of scope.
  const CustomerModel customer = *built;
  // Submit is re-enabled first, so a failed save can be retried from the still-open dialog.
  onDone(stored, this, [this, stored, customer] {
    saving_ = false;
    submit_->setEnabled(true);
    // The error is rethrown only to log its message. A non-std exception is not logged, but it
    // still gets the banner.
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
    // The caller's callback runs first. Then saved is emitted, which runCustomerDialog uses to
    // accept the dialog.
    if (onSaved_) onSaved_(customer);
    Q_EMIT saved(customer);
  });
}

// Returns while a save is in flight, and always when adding.
void CustomerForm::toggleArchived() {
  if (saving_ || !editing_) return;
  // Inactive becomes active; any other status becomes inactive.
  const CustomerStatus to =
      editing_->status == CustomerStatus::inactive ? CustomerStatus::active : CustomerStatus::inactive;
  norv::Completion<> stored;
  try {
    stored = context_.data().customers().setStatus(editing_->id, to);
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error saving customer:" << e.what();
    snack(this, failureText_, errorColor, makeIcon(Icon::Error, Qt::white));
    return;
  }
  // Only the archive button is disabled. Submit stays enabled, but submit() returns early while
  // saving_ is set.
  saving_ = true;
  archive_->setEnabled(false);
  onDone(stored, this, [this, stored] {
    saving_ = false;
    archive_->setEnabled(true);
    std::optional<CustomerModel> now;
    try {
      // Any exception from wait() or from the reread is logged and leaves `now` empty, which leads
      // to the failure banner below.
      stored.wait();
      // Rereads the customer so the callback and the signal carry the stored record, not a copy
      // changed locally.
      now = context_.data().customers().getCustomer(editing_->id);
    } catch (const std::exception& e) {
      qDebug().noquote() << "Error saving customer:" << e.what();
    }
    if (!now) {
      snack(this, failureText_, errorColor, makeIcon(Icon::Error, Qt::white));
      return;
    }
    if (onSaved_) onSaved_(*now);
    Q_EMIT saved(*now);
  });
}

// The caller allocates the form; setParent below hands it to the stack dialog, which destroys it
// on return.
void runCustomerDialog(AppContext& context, QWidget* parent, const QString& title, CustomerForm* form) {
  FormDialog dialog(context.dialogs(), parent);
  // FormDialog uses this to tell whether closing would discard typed changes.
  dialog.changed = [form] { return form->hasChanges(); };
  dialog.setObjectName(QStringLiteral("customerDialog"));
  dialog.setWindowTitle(title);
  dialog.setModal(true);
  // The form is 30% of the parent window's width, but at least 360. A 1500 window gives 450; a
  // 1000 window gives 300, raised to 360. With no parent the width is taken as 1200, giving 360.
  const int windowWidth = parent ? parent->window()->width() : 1200;
  form->setParent(&dialog);
  form->setFixedWidth(std::max(360, int(windowWidth * 0.3)));
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(24, 24, 24, 24);
  column->addWidget(form);
  form->nameField()->lineEdit()->setFocus(Qt::OtherFocusReason);
  // The dialog is the context object, so the connection ends with it and the captured reference is
  // never used after it is gone.
  QObject::connect(form, &CustomerForm::saved, &dialog, [&dialog] { dialog.accept(); });
  // Runs the dialog through the seam that AppContext provides.
  context.dialogs().exec(dialog);
}
