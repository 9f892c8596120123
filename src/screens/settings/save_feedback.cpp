/*
 * Implements the settings pages' shared helpers: a log line for unreadable values, the banners
 * after a save, the scrolling page frame, named fields and switches, and the joined toggle row.
 * reportSettingsSave waits on a save's completion and drops refused keys that the page says were
 * left blank on purpose. It then shows either the success banner or, through reportNotSaved, one
 * banner that names each unsaved field once. ToggleRow keeps its values parallel to its buttons by
 * index, so a button's group id is the position of its value, and value, setValue, button and
 * chosen all translate through that index.
 */
#include "screens/settings/save_feedback.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/common/colors.h"
#include "components/common/guarded.h"
#include "components/common/snack.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "components/widgets/switch.h"

void logUnreadableSetting(const char* key, const char* why) {
  qDebug().noquote() << "Error reading" << key << ":" << why;
}

void reportNotSaved(QWidget* page, const QStringList& fieldLabels, const QString& reason) {
  // Labels are joined with commas, and the reason is added in parentheses only when it is
  // non-empty: labels Tax Rate and Phone with reason "disk full" give "Not saved: Tax Rate, Phone
  // (disk full)".
  QString message = QStringLiteral("Not saved: ") + fieldLabels.join(QStringLiteral(", "));
  if (!reason.isEmpty()) message += QStringLiteral(" (") + reason + QStringLiteral(")");
  snack(page, message, errorColor, makeIcon(Icon::Error, Qt::white));
}

void reportSettingsSave(QWidget* page, const norv::Completion<settings::SaveResult>& saved, const QString& success,
                        const QStringList& leftEmpty) {
  // The handler runs after this function has returned, so it captures page and copies of the other
  // arguments.
  onDone(saved, page, [page, saved, success, leftEmpty] {
    settings::SaveResult r;
    try {
      r = saved.wait();
    } catch (const std::exception& e) {
      // If wait() throws, nothing is known to be stored, so the banner names all settings and
      // gives the exception text as the reason.
      reportNotSaved(page, {QStringLiteral("all settings")}, QString::fromUtf8(e.what()));
      return;
    }
    // Only refused keys are filtered, so a leftEmpty key that lands in failed is still reported.
    r.refused.removeIf([&leftEmpty](const QString& key) { return leftEmpty.contains(key); });
    if (r.ok()) {
      snack(page, success, std::nullopt, makeIcon(Icon::CheckCircle, Qt::white));
      return;
    }
    QStringList names;
    // Refused keys come before failed ones, and each key maps to its label; duplicate labels are
    // kept once, so two keys sharing a label give one name.
    for (const QString& key : r.refused + r.failed) {
      const QString name = r.labelOf(key);
      if (!names.contains(name)) names << name;
    }
    // The write error is logged and also becomes the banner's reason; when it is empty,
    // reportNotSaved adds no parentheses.
    if (!r.writeError.isEmpty()) qDebug().noquote() << "Error saving settings:" << r.writeError;
    reportNotSaved(page, names, r.writeError);
  });
}

// The outer layout sits on page itself with zero margins, so the scroll area fills the page.
// widgetResizable lets the content take the viewport's width, and with the horizontal bar off only
// vertical scrolling remains.
QWidget* scrollingForm(QWidget* page, const QString& name) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(page);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setObjectName(name);
  // The id selector paints only the object with this name, so child widgets do not pick up the
  // white background.
  content->setStyleSheet(QStringLiteral("#%1 { background: white; }").arg(name));
  scroll->setWidget(content);
  outer->addWidget(scroll);
  return content;
}

OutlinedTextField* settingField(const char* key, const char* label, const QString& value, QWidget* parent) {
  auto* f = new OutlinedTextField(QString::fromUtf8(label), value, parent);
  // Both names come from the key: a key k names the field k and its line edit kEdit.
  f->setObjectName(QString::fromLatin1(key));
  f->lineEdit()->setObjectName(QString::fromLatin1(key) + QStringLiteral("Edit"));
  return f;
}

Switch* settingSwitch(const settings::Setting<bool>& setting, bool on, QWidget* parent) {
  auto* s = new Switch(on, parent);
  s->setObjectName(setting.name());
  return s;
}

ToggleRow::ToggleRow(const QStringList& labels, const QStringList& values, const QString& selected, QWidget* parent)
    : QWidget(parent), values_(values), group_(new QButtonGroup(this)) {
  group_->setExclusive(true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Buttons come from labels. values.value(i) is empty when values is shorter, so such a button
  // stands for an empty value.
  for (int i = 0; i < labels.size(); ++i) {
    auto* b = new QPushButton(labels[i], this);
    b->setObjectName(QStringLiteral("toggle:") + values.value(i));
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(110, 44);
    // Only the first button rounds its left corners and only the last its right ones, so the row
    // reads as one control; a lone button gets both.
    const bool first = i == 0;
    const bool last = i == labels.size() - 1;
    b->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #c4c4c4; background: white; color: #1d1b20; font-size: 15px;"
                       " border-top-left-radius: %1px; border-bottom-left-radius: %1px;"
                       " border-top-right-radius: %2px; border-bottom-right-radius: %2px; }"
                       "QPushButton:checked { border: 2px solid %3; background: rgba(59,105,57,30); color: %3;"
                       " font-weight: 600; }"
                       "QPushButton:disabled { color: #9e9e9e; background: #f5f5f5; }"
                       "QPushButton:checked:disabled { border-color: #bdbdbd; color: #9e9e9e; }")
            .arg(first ? 10 : 0)
            .arg(last ? 10 : 0)
            .arg(primaryColor.name()));
    // The button's id is its index, which value() and the idClicked handler use to index values_.
    group_->addButton(b, i);
    row->addWidget(b);
  }
  row->addStretch(1);
  // A selected value that is not in values leaves every button unchecked.
  setValue(selected);
  // idClicked is raised by user clicks and not by setChecked, so setValue never emits chosen.
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT chosen(values_.value(id)); });
}

// With nothing checked, checkedId is -1, and values_.value(-1) gives an empty string.
QString ToggleRow::value() const { return values_.value(group_->checkedId()); }

void ToggleRow::setValue(const QString& value) {
  const int i = values_.indexOf(value);
  // indexOf gives -1 for an unknown value, group_->button(-1) is null, and the current check stays
  // as it was.
  if (QAbstractButton* b = group_->button(i)) b->setChecked(true);
}

QAbstractButton* ToggleRow::button(const QString& value) const { return group_->button(values_.indexOf(value)); }
