/*
 * Handles a form's keys with one event filter on each field (on an outlined field's inner line
 * edit) and, after chainTabs, on the buttons too. Enter walks fields_ to the next enabled, visible
 * field and calls submit_ past the last. Tab and Backtab cycle through chain_, which only
 * chainTabs fills; until then Tab is left to Qt. FormDialog's reject asks through Dialogs before
 * closing while the changed callback reports unsaved edits.
 */
#include "components/common/form_keys.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>

#include "components/common/dialogs.h"
#include "components/widgets/outlined_text_field.h"

namespace {
// The widget that takes the keys: an outlined field's line edit.
QWidget* focusTarget(QWidget* field) {
  // The filter goes on the line edit rather than the outer widget, because key presses are
  // delivered to the focused line edit.
  if (auto* f = qobject_cast<OutlinedTextField*>(field)) return f->lineEdit();
  return field;
}
bool isEnter(const QKeyEvent* key) {
  // Ctrl+Enter and Alt+Enter are not taken as Enter and reach the widget unchanged.
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}
}  // namespace

FormKeys::FormKeys(std::vector<QWidget*> fields, std::function<void()> submit, QObject* parent)
    : QObject(parent), submit_(std::move(submit)) {
  for (QWidget* f : fields) {
    QWidget* target = focusTarget(f);
    // fields_ holds the targets, so nextAfter and the Tab search compare against the widgets that
    // actually receive the keys.
    fields_.push_back(target);
    target->installEventFilter(this);
  }
}

void FormKeys::chainTabs(const std::vector<QWidget*>& after) {
  chain_ = fields_;
  chain_.insert(chain_.end(), after.begin(), after.end());
  // Widgets Tab could not land on are raised to StrongFocus so the chain can reach them.
  for (QWidget* w : chain_)
    if (w->focusPolicy() == Qt::NoFocus || w->focusPolicy() == Qt::ClickFocus) w->setFocusPolicy(Qt::StrongFocus);
  for (std::size_t i = 1; i < chain_.size(); ++i) QWidget::setTabOrder(chain_[i - 1], chain_[i]);
  // Tab is also taken here: widgets made in another order than they are
  // shown (and a scroll area between them) keep Qt's own chain from
  // following the form.
  for (QWidget* w : after) w->installEventFilter(this);
  if (!fields_.empty()) fields_.front()->setFocus(Qt::OtherFocusReason);
}

QWidget* FormKeys::nextAfter(QWidget* field) const {
  field = focusTarget(field);
  // Fields a, b (disabled), c: Enter in a skips b and returns c; Enter in c, or in a widget not
  // listed, returns null, so the caller submits.
  bool seen = false;
  for (QWidget* f : fields_) {
    if (seen && f->isEnabled() && f->isVisible()) return f;
    if (f == field) seen = true;
  }
  return nullptr;
}

bool FormKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* field = qobject_cast<QWidget*>(watched);
    if (field && !chain_.empty() && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
      const auto at = std::find(chain_.begin(), chain_.end(), field);
      if (at != chain_.end()) {
        const std::ptrdiff_t n = std::ptrdiff_t(chain_.size());
        std::ptrdiff_t i = at - chain_.begin();
        for (std::ptrdiff_t step = 0; step < n; ++step) {
          // Adding n - 1 modulo n steps back without going negative: n = 4, i = 0 gives (0 + 3) %
          // 4 = 3, the last widget. At most n widgets are tried.
          i = (i + (back ? n - 1 : 1)) % n;
          QWidget* w = chain_[std::size_t(i)];
          if (w->isEnabled() && w->isVisible()) {
            w->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            // Selecting the text lets the next typed value replace the old one.
            if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
            break;
          }
        }
        // The key is consumed even if no widget took focus, so Qt never moves the focus itself for
        // a chained widget.
        return true;
      }
    }
    if (field && isEnter(key)) {
      // A drop-down whose list is open chooses with Enter itself.
      if (auto* box = qobject_cast<QComboBox*>(field); box && box->view() && box->view()->isVisible())
        return QObject::eventFilter(watched, event);
      if (QWidget* next = nextAfter(field)) {
        next->setFocus(Qt::TabFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(next)) edit->selectAll();
      } else if (submit_) {
        submit_();
      }
      return true;  // never reaches the dialog's default button
    }
  }
  return QObject::eventFilter(watched, event);
}

FormDialog::FormDialog(Dialogs& dialogs, QWidget* parent) : QDialog(parent), dialogs_(dialogs) {}

void FormDialog::reject() {
  // With no changed callback, or when it reports false, Esc and the close button close at once.
  if (changed && changed()) {
    const auto answer = dialogs_.message(this, QMessageBox::Question, QStringLiteral("Discard changes?"),
                                         QStringLiteral("Discard changes?"), QMessageBox::Discard | QMessageBox::Cancel,
                                         QStringLiteral("What you typed in this form has not been saved."));
    // Any answer but Discard, including dismissing the question, keeps the dialog open.
    if (answer != QMessageBox::Discard) return;
  }
  QDialog::reject();
}
