/*
 * Builds the tax page from stored values and writes it back in one update. Each control starts
 * from readSetting, which gets a setting key and a lambda that reads the same value from
 * TaxConfigs. The switch then enables or disables every other control through updateEnabled, once
 * at build time and again on each toggle. save() parses the rate first and, only when it is a
 * number, sends all values in one updateTaxSettings call and hands the completion to the shared
 * save feedback.
 */
#include "screens/settings/tax_settings.h"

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
#include "utils/decimal.h"

using namespace settings;

// Only a text without a decimal point gets ".0" appended, so 12 becomes "12" and then "12.0" while
// 7.25 is returned as is; a text holding the letter n is left unchanged.
QString TaxSettings::rateText(double rate) {
  QString s = QString::fromStdString(shortestDecimalText(rate));
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('n'))) s += QStringLiteral(".0");
  return s;
}

TaxSettings::TaxSettings(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("taxSettings"));
  const TaxConfigs& tax = context.data().taxConfigs();
  // Taller than the panel at the smallest window: the form scrolls.
  QWidget* content = scrollingForm(this, QStringLiteral("taxForm"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(text(QStringLiteral("Tax Settings"), {.weight = 700, .size = 25}, this));
  column->addWidget(br(20, this));

  // The switch starts from the stored flag, and true is the fallback the read is given.
  enabled_ = settingSwitch(keys::taxEnabled,
                           readSetting(
                               keys::taxEnabled.key, [&] { return tax.chargesTax(); }, true),
                           this);
  column->addWidget(formRow(enabled_, keys::taxEnabled.labelText(), this));

  // The rate is shown through rateText, so a stored 5 appears as 5.0.
  rate_ = settingField(keys::defaultTaxRate,
                       rateText(readSetting(keys::defaultTaxRate, [&] { return tax.defaultTaxRate(); })), this);
  rate_->setTrailingIcon(Icon::Percent);
  // A text that cannot be read shows as empty; the reason goes to the log.
  const auto value = [](const Setting<QString>& setting, auto get) { return readSetting(setting.key, get, QString()); };
  label_ = settingField(keys::taxLabel, value(keys::taxLabel, [&] { return tax.taxLabel(); }), this);
  number_ = settingField(keys::businessTaxNumber,
                         value(keys::businessTaxNumber, [&] { return tax.businessTaxNumber(); }), this);
  numberLabel_ =
      settingField(keys::taxNumberLabel, value(keys::taxNumberLabel, [&] { return tax.taxNumberLabel(); }), this);
  // The four text fields get the same form-item framing, in this order, under the switch.
  for (OutlinedTextField* f : {rate_, label_, number_, numberLabel_}) column->addWidget(formItem(f, this));

  column->addWidget(text(keys::taxCalculationMethod.labelText(), {.weight = 500, .size = 16}, this));
  column->addWidget(br(10, this));
  // Labels and stored values pair by position: the first button stores "inclusive" and the second
  // "exclusive". The initial choice is the stored method.
  method_ = new ToggleRow({QStringLiteral("Inclusive"), QStringLiteral("Exclusive")},
                          {QStringLiteral("inclusive"), QStringLiteral("exclusive")},
                          readSetting(keys::taxCalculationMethod, [&] { return tax.taxCalculationMethod(); }), this);
  method_->setObjectName(keys::taxCalculationMethod.name());
  column->addWidget(method_);
  column->addWidget(br(10, this));

  save_ = new SubmitButton([this] { save(); }, QStringLiteral("Save Changes"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  column->addWidget(save_);
  column->addStretch(1);

  connect(enabled_, &QAbstractButton::toggled, this, [this] { updateEnabled(); });
  // This also runs once here, so the fields match the stored switch state before any toggle.
  updateEnabled();
}

// With the switch off, the rate, both labels, the tax number and the method buttons are disabled;
// the save button stays usable.
void TaxSettings::updateEnabled() {
  const bool on = enabled_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(rate_), static_cast<QWidget*>(label_), static_cast<QWidget*>(number_),
                     static_cast<QWidget*>(numberLabel_), static_cast<QWidget*>(method_)})
    w->setEnabled(on);
}

void TaxSettings::save() {
  bool ok = false;
  // The rate is trimmed before parsing, so " 7.5 " reads as 7.5, while an empty field or "7,5"
  // fails to parse.
  const double rate = rate_->text().trimmed().toDouble(&ok);
  if (!ok) {
    // Nothing of the page is stored when the rate is not a number.
    reportNotSaved(this, {keys::defaultTaxRate.labelText()}, QStringLiteral("not a number"));
    return;
  }
  const QString method = method_->value();
  norv::Completion<settings::SaveResult> saved;
  try {
    // includedInPrice has no control of its own: it follows from the method and is true only for
    // "inclusive". The other texts go as typed, untrimmed.
    saved = context_.data().taxConfigs().updateTaxSettings({.businessTaxNumber = number_->text(),
                                                            .calculationMethod = method,
                                                            .enabled = enabled_->isChecked(),
                                                            .includedInPrice = method == QLatin1String("inclusive"),
                                                            .taxLabel = label_->text(),
                                                            .taxNumberLabel = numberLabel_->text(),
                                                            .rate = rate});
  } catch (const std::exception& e) {
    // A throw from the update is shown as a failure naming the whole page, with the exception's
    // text as the reason.
    reportNotSaved(this, {QStringLiteral("Tax Settings")}, QString::fromUtf8(e.what()));
    return;
  }
  // Both full and partial success are left to reportSettingsSave, which gets the completion and
  // the success text.
  reportSettingsSave(this, saved, QStringLiteral("Tax Settings Updated"));
}
