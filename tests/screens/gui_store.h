// A home folder of its own for a window test: HOME points at a temporary
// folder (so the documents folder, and with it every box file, is inside it),
// and the seven boxes are opened there by the program's own start-up steps,
// with completions delivered through Qt's event loop.
#pragma once

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "db/dbs.h"
#include "screens/main/startup.h"
#include "store/norv.h"

class GuiStore {
 public:
  GuiStore() {
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", home_.path().toUtf8());
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"}) qunsetenv(v);
    norv_ = std::make_unique<norv::NorvImpl>(startup::qtPoster());
    failure_ = startup::openStores(*norv_);
  }
  ~GuiStore() {
    DB::setBoxes({});
    norv_.reset();
  }

  bool ok() const { return !failure_.has_value(); }
  QString failure() const { return failure_ ? failure_->message : QString(); }
  QString home() const { return home_.path(); }
  QString documents() const { return home_.path() + QStringLiteral("/Documents"); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<norv::NorvImpl> norv_;
  std::optional<startup::Failure> failure_;
};
