// Pieces shared by the settings pages: the banner after a save, which tells
// the truth about what was stored, and a row of joined toggle buttons.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>

#include "configs/settings_values.h"
#include "store/norv.h"

class OutlinedTextField;
class QAbstractButton;
class QButtonGroup;
class Switch;

// Once `saved` is done (and only while `page` lives): `success` in the
// accent colour with a check icon when every value was stored and written;
// otherwise a red banner naming the fields not saved by their labels ("Not
// saved: Tax Rate"), with the write's reason when the disk failed. A key in
// `leftEmpty` is an optional field the user left blank: its setter refuses it
// and the store keeps what it had, which is no failure, so it is not named.
void reportSettingsSave(QWidget* page, const norv::Completion<settings::SaveResult>& saved, const QString& success,
                        const QStringList& leftEmpty = {});

// The red banner for fields that were not saved.
void reportNotSaved(QWidget* page, const QStringList& fieldLabels, const QString& reason = QString());

void logUnreadableSetting(const char* key, const char* why);

// Reads a settings getter; an unreadable value shows as `fallback` and the
// reason goes to the log.
template <class T, class Get>
T readSetting(const char* key, Get get, T fallback) {
  try {
    return get();
  } catch (const std::exception& e) {
    logUnreadableSetting(key, e.what());
    return fallback;
  }
}
// The same for the getter of `setting`; an unreadable value shows as the
// setting's default.
template <class T, class Get>
T readSetting(const settings::Setting<T>& setting, Get get) {
  return readSetting(setting.key, get, setting.fallback);
}

// The white content widget of a settings page taller than the panel at the
// smallest window: it sits in a frameless scroll area filling `page`, which
// scrolls it vertically. `name` is the content's object name.
QWidget* scrollingForm(QWidget* page, const QString& name);

// A page's text field for a setting: labelled with the setting's label and
// named by its key (its line edit by the key and "Edit"), showing `value`.
OutlinedTextField* settingField(const char* key, const char* label, const QString& value, QWidget* parent);
template <class T>
OutlinedTextField* settingField(const settings::Setting<T>& setting, const QString& value, QWidget* parent) {
  return settingField(setting.key, setting.label, value, parent);
}
// A page's switch for a setting, named by its key.
Switch* settingSwitch(const settings::Setting<bool>& setting, bool on, QWidget* parent);

// Two or more checkable buttons side by side with corners of radius 10 on the
// outer ends; the checked one has an accent border. Exactly one is checked.
class ToggleRow : public QWidget {
  Q_OBJECT
 public:
  // values: what each button stands for; labels: what it shows.
  ToggleRow(const QStringList& labels, const QStringList& values, const QString& selected, QWidget* parent = nullptr);
  QString value() const;
  void setValue(const QString& value);
  QAbstractButton* button(const QString& value) const;

 Q_SIGNALS:
  void chosen(const QString& value);

 private:
  QStringList values_;
  QButtonGroup* group_;
};
