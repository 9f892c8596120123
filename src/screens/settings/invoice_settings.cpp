#include "screens/settings/invoice_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "components/common/form_item.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/outlined_text_field.h"
#include "components/widgets/switch.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/settings/save_feedback.h"

namespace {
OutlinedTextField* field(const QString& label, const QString& value, const char* name, QWidget* parent) {
  auto* f = new OutlinedTextField(label, value, parent);
  f->setObjectName(QString::fromLatin1(name));
  f->lineEdit()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Edit"));
  return f;
}
Switch* toggle(bool on, const char* name, QWidget* parent) {
  auto* s = new Switch(on, parent);
  s->setObjectName(QString::fromLatin1(name));
  return s;
}
}  // namespace

InvoiceSettings::InvoiceSettings(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("invoiceSettings"));
  const InvoiceConfigs& inv = context.data().invoiceConfigs();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(40);

  auto* left = new QVBoxLayout();
  left->setSpacing(0);
  left->addWidget(text(QStringLiteral("Invoice Settings"), {.weight = 700, .size = 25}, this));
  left->addWidget(br(20, this));
  prefix_ = field(QStringLiteral("Invoice Prefix"),
                  readSetting("invoicePrefix", [&] { return inv.invoicePrefix(); }, QString()), "invoicePrefix", this);
  start_ = field(QStringLiteral("Start Number"),
                 QString::number(readSetting("invoiceStartNumber", [&] { return inv.invoiceStartNumber(); }, qint64(0))),
                 "invoiceStartNumber", this);
  // Worked out once: the number the next bill gets, as the page opened.
  current_ = field(QStringLiteral("Current Number"),
                   readSetting("invoiceCurrentNumber", [&] { return inv.getCurrentInvoiceNumber(); }, QString()),
                   "currentNumber", this);
  current_->setEnabled(false);
  title_ = field(QStringLiteral("Invoice Title"),
                 readSetting("invoiceTitle", [&] { return inv.invoiceTitle(); }, QString()), "invoiceTitle", this);
  footer_ = field(QStringLiteral("Footer Text"),
                  readSetting("invoiceFooterText", [&] { return inv.invoiceFooterText(); }, QString()),
                  "invoiceFooterText", this);
  for (OutlinedTextField* f : {prefix_, start_, current_, title_, footer_}) left->addWidget(formItem(f, this));
  left->addStretch(1);

  auto* right = new QVBoxLayout();
  right->setSpacing(0);
  right->addWidget(text(QStringLiteral("Display Options"), {.weight = 700, .size = 25}, this));
  right->addWidget(br(20, this));
  showDate_ = toggle(readSetting("showInvoiceDate", [&] { return inv.showInvoiceDate(); }, true), "showInvoiceDate", this);
  showItemCode_ = toggle(readSetting("showItemCode", [&] { return inv.showItemCode(); }, true), "showItemCode", this);
  showPayment_ =
      toggle(readSetting("showPaymentMethod", [&] { return inv.showPaymentMethod(); }, false), "showPaymentMethod", this);
  showQr_ = toggle(readSetting("showQrCode", [&] { return inv.showQrCode(); }, false), "showQrCode", this);
  right->addWidget(formRow(showDate_, QStringLiteral("Show Invoice Date"), this));
  right->addWidget(formRow(showItemCode_, QStringLiteral("Show Item Code"), this));
  right->addWidget(formRow(showPayment_, QStringLiteral("Show Payment Method"), this));
  right->addWidget(formRow(showQr_, QStringLiteral("Show QR Code"), this));
  save_ = new SubmitButton([this] { save(); }, QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  right->addWidget(save_);
  right->addStretch(1);

  row->addLayout(left);
  row->addLayout(right);
  row->addStretch(1);
}

void InvoiceSettings::save() {
  bool ok = false;
  const qint64 start = start_->text().trimmed().toLongLong(&ok);
  if (!ok) {
    // Nothing of the page is stored when the start number is not a whole number.
    reportNotSaved(this, {QStringLiteral("Start Number")}, QStringLiteral("not a whole number"));
    return;
  }
  norv::Completion<settings::SaveResult> saved;
  try {
    saved = context_.data().invoiceConfigs().updateInvoiceSettings({.footerText = footer_->text(),
                                                                   .prefix = prefix_->text(),
                                                                   .startNumber = start,
                                                                   .title = title_->text(),
                                                                   .showInvoiceDate = showDate_->isChecked(),
                                                                   .showItemCode = showItemCode_->isChecked(),
                                                                   .showPaymentMethod = showPayment_->isChecked(),
                                                                   .showQrCode = showQr_->isChecked()});
  } catch (const std::exception& e) {
    reportNotSaved(this, {QStringLiteral("Invoice Settings")}, QString::fromUtf8(e.what()));
    return;
  }
  static const QHash<QString, QString> labels = {
      {QStringLiteral("invoicePrefix"), QStringLiteral("Invoice Prefix")},
      {QStringLiteral("invoiceStartNumber"), QStringLiteral("Start Number")},
      {QStringLiteral("invoiceTitle"), QStringLiteral("Invoice Title")},
      {QStringLiteral("invoiceFooterText"), QStringLiteral("Footer Text")},
      {QStringLiteral("showInvoiceDate"), QStringLiteral("Show Invoice Date")},
      {QStringLiteral("showItemCode"), QStringLiteral("Show Item Code")},
      {QStringLiteral("showPaymentMethod"), QStringLiteral("Show Payment Method")},
      {QStringLiteral("showQrCode"), QStringLiteral("Show QR Code")}};
  reportSettingsSave(this, saved, QStringLiteral("Invoice Settings Updated"), labels);
}
