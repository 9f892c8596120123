// The one way screens open modal dialogs, message boxes and file choosers,
// so that tests can answer them. The program uses Dialogs itself, which
// shows them; tests install a subclass that answers from a script.
#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Runs a modal dialog that the caller built and owns; returns its result
  // (QDialog::Accepted or Rejected, or what done() was given).
  virtual int exec(QDialog& dialog);

  // A message box; returns the button chosen.
  virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text,
                                              QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                              const QString& informative = {});

  // The platform's save-file chooser; an empty text when cancelled.
  virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                               const QString& filter);
  // The platform's open-file chooser; an empty text when cancelled.
  virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
  // The platform's folder chooser, starting in `folder`; an empty text when
  // cancelled.
  virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& folder);
};
