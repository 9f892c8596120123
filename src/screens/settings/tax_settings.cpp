#include "screens/settings/tax_settings.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/common/form_item.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/outlined_text_field.h"
#include "components/widgets/switch.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/settings/save_feedback.h"
#include "utils/decimal.h"

namespace {
OutlinedTextField* field(const QString& label, const QString& value, const char* name, QWidget* parent) {
  auto* f = new OutlinedTextField(label, value, parent);
  f->setObjectName(QString::fromLatin1(name));
  f->lineEdit()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Edit"));
  return f;
}
}  // namespace

QString TaxSettings::rateText(double rate) {
  QString s = QString::fromStdString(shortestDecimalText(rate));
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('n'))) s += QStringLiteral(".0");
  return s;
}

TaxSettings::TaxSettings(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("taxSettings"));
  const TaxConfigs& tax = context.data().taxConfigs();
  // Taller than the panel at the smallest window: the form scrolls.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("taxForm"));
  content->setStyleSheet(QStringLiteral("#taxForm { background: white; }"));
  scroll->setWidget(content);
  outer->addWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(text(QStringLiteral("Tax Settings"), {.weight = 700, .size = 25}, this));
  column->addWidget(br(20, this));

  enabled_ = new Switch(readSetting("taxEnabled", [&] { return tax.chargesTax(); }, true), this);
  enabled_->setObjectName(QStringLiteral("taxEnabled"));
  column->addWidget(formRow(enabled_, QStringLiteral("Enable Tax Calculation"), this));

  rate_ = field(QStringLiteral("Tax Rate"),
                rateText(readSetting("defaultTaxRate", [&] { return tax.defaultTaxRate(); }, 5.0)), "taxRate", this);
  rate_->setTrailingIcon(Icon::Percent);
  label_ = field(QStringLiteral("Tax Label"), readSetting("taxLabel", [&] { return tax.taxLabel(); }, QString()),
                 "taxLabel", this);
  number_ = field(QStringLiteral("Business Tax Number"),
                  readSetting("businessTaxNumber", [&] { return tax.businessTaxNumber(); }, QString()),
                  "businessTaxNumber", this);
  numberLabel_ = field(QStringLiteral("Tax Number Label"),
                       readSetting("taxNumberLabel", [&] { return tax.taxNumberLabel(); }, QString()),
                       "taxNumberLabel", this);
  for (OutlinedTextField* f : {rate_, label_, number_, numberLabel_}) column->addWidget(formItem(f, this));

  column->addWidget(text(QStringLiteral("Tax Calculation Method"), {.weight = 500, .size = 16}, this));
  column->addWidget(br(10, this));
  method_ = new ToggleRow({QStringLiteral("Inclusive"), QStringLiteral("Exclusive")},
                          {QStringLiteral("inclusive"), QStringLiteral("exclusive")},
                          readSetting("taxCalculationMethod", [&] { return tax.taxCalculationMethod(); },
                                      QStringLiteral("exclusive")),
                          this);
  method_->setObjectName(QStringLiteral("taxMethod"));
  column->addWidget(method_);
  column->addWidget(br(10, this));

  save_ = new SubmitButton([this] { save(); }, QStringLiteral("Save Changes"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  column->addWidget(save_);
  column->addStretch(1);

  connect(enabled_, &QAbstractButton::toggled, this, [this] { updateEnabled(); });
  updateEnabled();
}

void TaxSettings::updateEnabled() {
  const bool on = enabled_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(rate_), static_cast<QWidget*>(label_), static_cast<QWidget*>(number_),
                     static_cast<QWidget*>(numberLabel_), static_cast<QWidget*>(method_)})
    w->setEnabled(on);
}

void TaxSettings::save() {
  bool ok = false;
  const double rate = rate_->text().trimmed().toDouble(&ok);
  if (!ok) {
    // Nothing of the page is stored when the rate is not a number.
    reportNotSaved(this, {QStringLiteral("Tax Rate")}, QStringLiteral("not a number"));
    return;
  }
  const QString method = method_->value();
  norv::Completion<settings::SaveResult> saved;
  try {
    saved = context_.data().taxConfigs().updateTaxSettings({.businessTaxNumber = number_->text(),
                                                           .calculationMethod = method,
                                                           .enabled = enabled_->isChecked(),
                                                           .includedInPrice = method == QLatin1String("inclusive"),
                                                           .taxLabel = label_->text(),
                                                           .taxNumberLabel = numberLabel_->text(),
                                                           .rate = rate});
  } catch (const std::exception& e) {
    reportNotSaved(this, {QStringLiteral("Tax Settings")}, QString::fromUtf8(e.what()));
    return;
  }
  static const QHash<QString, QString> labels = {
      {QStringLiteral("taxEnabled"), QStringLiteral("Enable Tax Calculation")},
      {QStringLiteral("defaultTaxRate"), QStringLiteral("Tax Rate")},
      {QStringLiteral("taxLabel"), QStringLiteral("Tax Label")},
      {QStringLiteral("taxIncludedInPrice"), QStringLiteral("Tax Calculation Method")},
      {QStringLiteral("businessTaxNumber"), QStringLiteral("Business Tax Number")},
      {QStringLiteral("taxNumberLabel"), QStringLiteral("Tax Number Label")},
      {QStringLiteral("taxCalculationMethod"), QStringLiteral("Tax Calculation Method")}};
  reportSettingsSave(this, saved, QStringLiteral("Tax Settings Updated"), labels);
}
