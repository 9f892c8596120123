// Keyboard behaviour shared by the program's forms, so that nothing typed is
// lost by a key: Enter moves on to the next field (a barcode scanner ends its
// code with Enter) and saves only from the last one; Tab follows the fields
// in the order they are shown; Esc and the window's close button ask before
// throwing away what was typed.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class Dialogs;
class QWidget;

// Watches the fields of one form, given in the order they are shown. Enter
// (either key) in a field moves the focus to the next enabled field; in the
// last enabled field it runs `submit`. Owned by the form.
class FormKeys : public QObject {
  Q_OBJECT
 public:
  FormKeys(std::vector<QWidget*> fields, std::function<void()> submit, QObject* parent);
  // Sets the Tab order to the order of the fields, followed by `after`
  // (the form's buttons), and focuses the first field.
  void chainTabs(const std::vector<QWidget*>& after = {});
  // The field Enter moves to from `field` (null: Enter saves).
  QWidget* nextAfter(QWidget* field) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<QWidget*> fields_;
  std::vector<QWidget*> chain_;  // the fields, then the buttons: what Tab goes through
  std::function<void()> submit_;
};

// A form's modal dialog that asks before discarding typed changes. Esc and
// the close button end in reject(), which asks through the dialog seam
// ("Discard changes?") while `changed` says the form holds unsaved changes;
// discard() closes without asking (the form's own Cancel button).
class FormDialog : public QDialog {
  Q_OBJECT
 public:
  FormDialog(Dialogs& dialogs, QWidget* parent);
  std::function<bool()> changed;

  void reject() override;
  void discard() { QDialog::reject(); }

 private:
  Dialogs& dialogs_;
};
