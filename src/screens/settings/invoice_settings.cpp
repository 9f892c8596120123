/*
 * Builds the invoice page as a scrolling two-column form and stores it in one call on Save. Each
 * field and switch starts from readSetting, which is given the setting's key and a lambda reading
 * the matching value from InvoiceConfigs. The two "current number" fields are disabled and only
 * shown; save never reads them. save() first checks both start numbers, then sends every other
 * field and switch to updateInvoiceSettings and passes the pending result to reportSettingsSave.
 */
#include "screens/settings/invoice_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "components/common/form_item.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/outlined_text_field.h"
#include "components/widgets/switch.h"
#include "configs/setting_keys.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/settings/save_feedback.h"

using namespace settings;

InvoiceSettings::InvoiceSettings(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("invoiceSettings"));
  const InvoiceConfigs& inv = context.data().invoiceConfigs();
  // Taller than the panel at the smallest window: the form scrolls.
  QWidget* content = scrollingForm(this, QStringLiteral("invoiceForm"));
  // The two columns sit side by side inside the scrolling content, not on the page itself, so both
  // scroll together.
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(40);

  auto* left = new QVBoxLayout();
  left->setSpacing(0);
  left->addWidget(text(QStringLiteral("Invoice Settings"), {.weight = 700, .size = 25}, this));
  left->addWidget(br(20, this));
  prefix_ =
      settingField(keys::invoicePrefix, readSetting(keys::invoicePrefix, [&] { return inv.invoicePrefix(); }), this);
  // The start number is read as a number and shown as text; save parses the text back, so whatever
  // the owner types here must survive that parse.
  start_ = settingField(
      keys::invoiceStartNumber,
      QString::number(readSetting(keys::invoiceStartNumber, [&] { return inv.invoiceStartNumber(); })), this);
  // Worked out once: the number the next bill gets, as the page opened.
  current_ = settingField(keys::invoiceCurrentNumber,
                          readSetting(
                              keys::invoiceCurrentNumber.key, [&] { return inv.getCurrentInvoiceNumber(); }, QString()),
                          this);
  // Disabled because the value is worked out from the stored series, not typed; save leaves it
  // out, so editing it could never be stored anyway.
  current_->setEnabled(false);
  title_ = settingField(keys::invoiceTitle, readSetting(keys::invoiceTitle, [&] { return inv.invoiceTitle(); }), this);
  footer_ = settingField(keys::invoiceFooterText,
                         readSetting(keys::invoiceFooterText, [&] { return inv.invoiceFooterText(); }), this);
  // Adds the five fields in this order, each wrapped by formItem, so the grid order matches the
  // order of the members above.
  for (OutlinedTextField* f : {prefix_, start_, current_, title_, footer_}) left->addWidget(formItem(f, this));
  left->addWidget(br(20, this));
  left->addWidget(text(QStringLiteral("Credit Notes"), {.weight = 700, .size = 25}, this));
  left->addWidget(br(20, this));
  returnPrefix_ =
      settingField(keys::returnPrefix, readSetting(keys::returnPrefix, [&] { return inv.returnPrefix(); }), this);
  returnStart_ = settingField(
      keys::returnStartNumber,
      QString::number(readSetting(keys::returnStartNumber, [&] { return inv.returnStartNumber(); })), this);
  // The number the next return gets, as the page opened.
  returnCurrent_ =
      settingField(keys::returnCurrentNumber,
                   readSetting(
                       keys::returnCurrentNumber.key, [&] { return inv.getCurrentReturnNumber(); }, QString()),
                   this);
  // Read-only for the same reason as the invoice's current number; save does not send it.
  returnCurrent_->setEnabled(false);
  for (OutlinedTextField* f : {returnPrefix_, returnStart_, returnCurrent_}) left->addWidget(formItem(f, this));
  left->addStretch(1);

  auto* right = new QVBoxLayout();
  right->setSpacing(0);
  right->addWidget(text(QStringLiteral("Display Options"), {.weight = 700, .size = 25}, this));
  right->addWidget(br(20, this));
  showDate_ = settingSwitch(keys::showInvoiceDate,
                            readSetting(keys::showInvoiceDate, [&] { return inv.showInvoiceDate(); }), this);
  showItemCode_ =
      settingSwitch(keys::showItemCode, readSetting(keys::showItemCode, [&] { return inv.showItemCode(); }), this);
  showPayment_ = settingSwitch(keys::showPaymentMethod,
                               readSetting(keys::showPaymentMethod, [&] { return inv.showPaymentMethod(); }), this);
  showQr_ = settingSwitch(keys::showQrCode, readSetting(keys::showQrCode, [&] { return inv.showQrCode(); }), this);
  // Each switch is paired with its key so that the row's label comes from the same key the switch
  // was built from, keeping label and stored setting in step.
  for (const auto& [control, setting] :
       {std::pair{showDate_, &keys::showInvoiceDate}, std::pair{showItemCode_, &keys::showItemCode},
        std::pair{showPayment_, &keys::showPaymentMethod}, std::pair{showQr_, &keys::showQrCode}})
    right->addWidget(formRow(control, setting->labelText(), this));
  // Created here but added to the page's outer layout below, not to the right column, so it stays
  // outside the scrolling area.
  save_ = new SubmitButton([this] { save(); }, QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  right->addStretch(1);

  row->addLayout(left);
  row->addLayout(right);
  row->addStretch(1);
  // Save stays in view below the scrolling form, wherever it is scrolled to.
  auto* outer = static_cast<QVBoxLayout*>(layout());
  outer->addSpacing(12);
  outer->addWidget(save_, 0, Qt::AlignLeft);
}

void InvoiceSettings::save() {
  // Nothing of the page is stored when a start number is not a whole number.
  bool ok = false;
  // Spaces are trimmed before parsing: " 1001 " gives 1001, while "", "10a" or "1.5" set ok to
  // false. The invoice start is checked before the return start, so only the first bad field is
  // reported and nothing is written.
  const qint64 start = start_->text().trimmed().toLongLong(&ok);
  if (!ok) {
    reportNotSaved(this, {keys::invoiceStartNumber.labelText()}, QStringLiteral("not a whole number"));
    return;
  }
  const qint64 returnStart = returnStart_->text().trimmed().toLongLong(&ok);
  if (!ok) {
    reportNotSaved(this, {keys::returnStartNumber.labelText()}, QStringLiteral("not a whole number"));
    return;
  }
  // Holds the pending result of the write so its outcome can be reported once it completes.
  norv::Completion<settings::SaveResult> saved;
  // Only a throw raised while starting the update is caught here; it is reported under the page's
  // title, not under a single field.
  try {
    saved = context_.data().invoiceConfigs().updateInvoiceSettings({.footerText = footer_->text(),
                                                                    .prefix = prefix_->text(),
                                                                    .startNumber = start,
                                                                    .title = title_->text(),
                                                                    .showInvoiceDate = showDate_->isChecked(),
                                                                    .showItemCode = showItemCode_->isChecked(),
                                                                    .showPaymentMethod = showPayment_->isChecked(),
                                                                    .showQrCode = showQr_->isChecked(),
                                                                    .returnPrefix = returnPrefix_->text(),
                                                                    .returnStartNumber = returnStart});
  } catch (const std::exception& e) {
    reportNotSaved(this, {QStringLiteral("Invoice Settings")}, QString::fromUtf8(e.what()));
    return;
  }
  // The success message is passed along with the pending result; reportSettingsSave decides what
  // is shown once the write settles.
  reportSettingsSave(this, saved, QStringLiteral("Invoice Settings Updated"));
}
