/*
 * Builds a form with two calendar date fields and Export/Cancel buttons, where every change of
 * either date re-runs check. check enables Export only while the first day is not after the last,
 * so accept can only be reached with from <= to. from and to read the fields live, and setRange
 * writes both fields, which goes through the same check.
 */
#include "screens/sales/export_range_dialog.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "components/common/text.h"

ExportRangeDialog::ExportRangeDialog(QDate from, QDate to, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("exportRangeDialog"));
  setWindowTitle(QStringLiteral("Export CSV"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->addWidget(text(QStringLiteral("Bills from the first to the last day, both included."),
                         {QColor(90, 90, 90), std::nullopt, 14}, this));
  auto* form = new QFormLayout;
  form->setContentsMargins(0, 12, 0, 12);
  auto makeEdit = [this](QDate date, const QString& name) {
    auto* edit = new QDateEdit(date, this);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setMinimumWidth(160);
    // check reads ok_, which is only assigned further down; the final check() call at the end of
    // the constructor runs it once everything exists.
    connect(edit, &QDateEdit::dateChanged, this, [this] { check(); });
    return edit;
  };
  from_ = makeEdit(from, QStringLiteral("fromDate"));
  to_ = makeEdit(to, QStringLiteral("toDate"));
  form->addRow(QStringLiteral("From"), from_);
  form->addRow(QStringLiteral("To"), to_);
  column->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setText(QStringLiteral("Export"));
  ok_->setObjectName(QStringLiteral("exportOk"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  // Sets the starting state of the button, so a range passed in with from after to opens with
  // Export disabled.
  check();
}

QDate ExportRangeDialog::from() const { return from_->date(); }
QDate ExportRangeDialog::to() const { return to_->date(); }

void ExportRangeDialog::setRange(QDate from, QDate to) {
  from_->setDate(from);
  to_->setDate(to);
}

// Equal days pass, so a one-day range is valid.
void ExportRangeDialog::check() { ok_->setEnabled(from_->date() <= to_->date()); }
