/*
 * Moves HOME to the test's home folder and unsets three XDG variables, so the program's default
 * locations fall under that home. The constructor saves what it replaces, and the destructor puts
 * it back. environment() gives started programs the same picture, with Qt's offscreen platform
 * added.
 */
#include <QFile>

#include "support/user_folders.h"

namespace testsupport {

namespace {
constexpr const char* kCleared[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"};
}

struct UserFolders::Saved {
  QByteArray home;
  QList<QPair<const char*, QByteArray>> cleared;
};

UserFolders::UserFolders(const QString& home)
    : home_(home),
      documents_(home + QStringLiteral("/Documents")),
      appData_(home + QStringLiteral("/.local/share/Tillvane/Tillvane")),
      saved_(std::make_unique<Saved>()) {
  saved_->home = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(home));
  for (const char* v : kCleared) {
    // Only variables that were set are saved, so the destructor leaves unset ones unset.
    if (qEnvironmentVariableIsSet(v)) saved_->cleared.append({v, qgetenv(v)});
    qunsetenv(v);
  }
}

UserFolders::~UserFolders() {
  qputenv("HOME", saved_->home);
  for (const auto& [name, value] : saved_->cleared) qputenv(name, value);
}

QProcessEnvironment UserFolders::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home_);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  for (const char* v : kCleared) env.remove(QString::fromLatin1(v));
  return env;
}

}  // namespace testsupport
