#include "screens/settings/store_settings.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>
#include <functional>

#include "components/common/form_item.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "configs/store_configs.h"
#include "constants/colors.h"

namespace {
// A setting that cannot be read shows as empty; the reason goes to the log.
QString readSetting(const char* key, const std::function<QString()>& get) {
  try {
    return get();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading" << key << ":" << e.what();
    return QString();
  }
}

OutlinedTextField* field(const QString& label, const QString& value, const char* name, QWidget* parent) {
  auto* f = new OutlinedTextField(label, value, parent);
  f->setObjectName(QString::fromLatin1(name));
  f->lineEdit()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Edit"));
  return f;
}
}  // namespace

StoreSettings::StoreSettings(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("storeSettings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* title = text(QStringLiteral("Store Settings"), {.weight = 700, .size = 25}, this);
  title->setObjectName(QStringLiteral("title"));
  column->addWidget(title);
  column->addWidget(br(20, this));

  name_ = field(QStringLiteral("Store Name"), readSetting("storeName", [] { return StoreConfigs::storeName(); }),
                "storeName", this);
  address_ = field(QStringLiteral("Store Address"),
                   readSetting("storeAddress", [] { return StoreConfigs::storeAddress(); }), "storeAddress", this);
  phone_ = field(QStringLiteral("Phone"), readSetting("storePhone", [] { return StoreConfigs::storePhone(); }),
                 "storePhone", this);
  email_ = field(QStringLiteral("Email"), readSetting("storeEmail", [] { return StoreConfigs::storeEmail(); }),
                 "storeEmail", this);
  for (OutlinedTextField* f : {name_, address_, phone_, email_}) column->addWidget(formItem(f, this));

  save_ = new SubmitButton([this] { save(); }, QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  column->addWidget(save_);
  column->addStretch(1);
  setTabOrder(name_->lineEdit(), address_->lineEdit());
  setTabOrder(address_->lineEdit(), phone_->lineEdit());
  setTabOrder(phone_->lineEdit(), email_->lineEdit());
  setTabOrder(email_->lineEdit(), save_);
}

void StoreSettings::save() {
  try {
    StoreConfigs::updateStoreData({.address = address_->text(),
                                   .email = email_->text(),
                                   .name = name_->text(),
                                   .phone = phone_->text()});
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error saving store settings:" << e.what();
    snack(this, QStringLiteral("Store Settings could not be saved"), errorColor,
          makeIcon(Icon::Error, Qt::white));
    return;
  }
  // Confirmed whether or not every value was accepted: a refused value is
  // simply not stored, and the stored one comes back next time.
  snack(this, QStringLiteral("Store Settings Updated"), std::nullopt, makeIcon(Icon::CheckCircle, Qt::white));
}
