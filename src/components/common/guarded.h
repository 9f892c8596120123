// Completions and change notifications in user-interface code. A screen is deleted when the cashier
// chooses another section, while its writes may still be on their way; a
// callback bound to a widget must then be dropped, not run on freed memory.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <utility>

#include "store/norv.h"

// Runs fn on the owner (UI) thread once `completion` is done, but only while
// `owner` is alive; fn reads the outcome from the completion it captured.
// Never runs fn inside this call: an already finished completion's callback
// is queued to the event loop like any other, so code after onDone always
// runs first.
template <class T, class Fn>
void onDone(const norv::Completion<T>& completion, QObject* owner, Fn fn) {
  QPointer<QObject> guard(owner);
  const bool already = completion.isDone();
  completion.then([guard, already, fn = std::move(fn)]() mutable {
    if (!guard) return;
    if (already) {
      // Queued on the owner: Qt drops the call if the owner dies meanwhile.
      QMetaObject::invokeMethod(guard.data(), std::move(fn), Qt::QueuedConnection);
    } else {
      fn();
    }
  });
}

// Runs fn on each change of the keys `listenable` follows, but only while
// `owner` is alive; the listener is removed when `owner` is destroyed, and
// the listenable is kept until then.
template <class Fn>
void onChanged(std::shared_ptr<norv::BoxListenable> listenable, QObject* owner, Fn fn) {
  QPointer<QObject> guard(owner);
  const norv::BoxListenable::ListenerId id = listenable->addListener([guard, fn = std::move(fn)] {
    if (guard) fn();
  });
  QObject::connect(owner, &QObject::destroyed,
                   [listenable = std::move(listenable), id] { listenable->removeListener(id); });
}
