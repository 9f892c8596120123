/*
 * The default Dialogs, which really shows everything. exec runs the caller's dialog, message
 * builds and styles a message box, and the three choosers hand straight to QFileDialog's static
 * functions, so a test subclass can replace each one.
 */
#include "components/common/dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>

int Dialogs::exec(QDialog& dialog) { return dialog.exec(); }

QMessageBox::StandardButton Dialogs::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             const QString& informative) {
  // The box lives on the stack and is gone once message returns, so nothing outlives the call.
  QMessageBox box(icon, title, text, buttons, parent);
  box.setObjectName(QStringLiteral("messageBox"));
  if (!informative.isEmpty()) box.setInformativeText(informative);
  QFont f = box.font();
  f.setPixelSize(15);
  box.setFont(f);
  // Runs after construction, when the box already holds every standard button named in `buttons`;
  // each gets no icon and at least 96 by 36 pixels.
  for (QAbstractButton* b : box.buttons()) {
    b->setIcon(QIcon());
    b->setMinimumSize(96, 36);
  }
  // exec returns the chosen standard button as an int, cast back to its type here.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString Dialogs::saveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                              const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, suggestedPath, filter);
}

QString Dialogs::openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString Dialogs::existingDirectory(QWidget* parent, const QString& caption, const QString& folder) {
  return QFileDialog::getExistingDirectory(parent, caption, folder);
}
