/*
 * Builds the store details form (name, address, phone and e-mail) and saves all four in one
 * update. Each field starts from its stored value, or empty when the getter throws. save passes
 * the fields' text to updateStoreData and hands the completion to reportSettingsSave, telling it
 * which optional fields were blank so their refusals go unreported.
 */
#include "screens/settings/store_settings.h"

#include <QDebug>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>

#include "components/common/form_item.h"
#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "configs/setting_keys.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/settings/save_feedback.h"
#include "components/common/colors.h"

using namespace settings;

StoreSettings::StoreSettings(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  const StoreConfigs& store = context.data().storeConfigs();
  setObjectName(QStringLiteral("storeSettings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* title = text(QStringLiteral("Store Settings"), {.weight = 700, .size = 25}, this);
  title->setObjectName(QStringLiteral("title"));
  column->addWidget(title);
  column->addWidget(br(20, this));

  // A value that cannot be read shows as empty; the reason goes to the log.
  const auto value = [](const Setting<QString>& setting, auto get) { return readSetting(setting.key, get, QString()); };
  name_ = settingField(keys::storeName, value(keys::storeName, [&store] { return store.storeName(); }), this);
  address_ =
      settingField(keys::storeAddress, value(keys::storeAddress, [&store] { return store.storeAddress(); }), this);
  phone_ = settingField(keys::storePhone, value(keys::storePhone, [&store] { return store.storePhone(); }), this);
  email_ = settingField(keys::storeEmail, value(keys::storeEmail, [&store] { return store.storeEmail(); }), this);
  for (OutlinedTextField* f : {name_, address_, phone_, email_}) column->addWidget(formItem(f, this));

  save_ = new SubmitButton([this] { save(); }, QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  column->addWidget(save_);
  column->addStretch(1);
  // Tab order runs through the line edits and not the field wrappers, so Tab moves between the
  // text inputs in the order shown and ends on Save.
  setTabOrder(name_->lineEdit(), address_->lineEdit());
  setTabOrder(address_->lineEdit(), phone_->lineEdit());
  setTabOrder(phone_->lineEdit(), email_->lineEdit());
  setTabOrder(email_->lineEdit(), save_);
}

void StoreSettings::save() {
  norv::Completion<settings::SaveResult> saved;
  try {
    // A throw here comes before any completion exists; it is logged and shown as a generic banner
    // without field names.
    saved = context_.data().storeConfigs().updateStoreData(
        {.address = address_->text(), .email = email_->text(), .name = name_->text(), .phone = phone_->text()});
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error saving store settings:" << e.what();
    snack(this, QStringLiteral("Store Settings could not be saved"), errorColor, makeIcon(Icon::Error, Qt::white));
    return;
  }
  // Phone and e-mail are optional: left blank, the store keeps what it had
  // and nothing is reported. The name is required, so a blank name is.
  QStringList leftEmpty;
  // Trimmed, so a field of spaces counts as blank. These names must equal the keys in SaveResult's
  // refused list for reportSettingsSave to drop them.
  if (phone_->text().trimmed().isEmpty()) leftEmpty << keys::storePhone.name();
  if (email_->text().trimmed().isEmpty()) leftEmpty << keys::storeEmail.name();
  reportSettingsSave(this, saved, QStringLiteral("Store Settings Updated"), leftEmpty);
}
