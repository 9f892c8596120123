// Starting the program again once it has closed: a screen asks for it (after
// a restore is staged, which the next start carries through), start-up does
// it after the boxes are closed and their locks released, so the new
// instance finds them free.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Relaunch {
 public:
  // Starts program with arguments as a process of its own that outlives
  // this one; false when it could not be started.
  using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

  // The platform's way of starting a detached process.
  static bool startDetached(const QString& program, const QStringList& arguments);

  explicit Relaunch(Starter start = &Relaunch::startDetached) : start_(std::move(start)) {}

  void request() { requested_ = true; }
  bool requested() const { return requested_; }

  // When asked for: starts this executable again with the arguments it was
  // given (the application's own, without the program name). Returns whether
  // a new instance was started.
  bool runIfRequested() const;

 private:
  Starter start_;
  bool requested_ = false;
};
