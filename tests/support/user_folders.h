// Points the user's documents folder and application-data folder into a
// temporary home folder for the life of the object, for this process and for
// the programs it starts with environment().
//
// On Linux through HOME and the XDG variables. On Windows through the user's
// shell-folder settings in the registry (what moving the folder in its
// properties writes; the tests run in a wine prefix of their own), put back
// as they were when the object goes; there the documents folder's name has
// Arabic letters, so every test that uses it runs the program's paths
// through them. Tests that use it share the registry: CTest runs them one at
// a time (the resource lock "user_folders").
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace testsupport {

class UserFolders {
 public:
  explicit UserFolders(const QString& home);
  ~UserFolders();
  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;

  // Where the program keeps its box files (made on Windows, where a user's
  // documents folder always exists; elsewhere left to the program).
  QString documents() const { return documents_; }
  // The program's own application-data folder (not created).
  QString appData() const { return appData_; }
  // The environment for a program started by the test.
  QProcessEnvironment environment() const;

 private:
  struct Saved;
  QString home_;
  QString documents_;
  QString appData_;
  std::unique_ptr<Saved> saved_;
};

}  // namespace testsupport
