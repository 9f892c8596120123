/*
 * Redirects the user's Personal and AppData shell folders, in the current user's registry, into
 * the test's home folder. The constructor makes both folders, saves the two registry values as
 * they stand (type and raw bytes, unexpanded), and only then writes the new paths. The destructor
 * writes each saved value back, or deletes it when it was absent. environment() only adds the
 * offscreen Qt platform, because started programs read the same registry.
 */
#include <QDir>
#include <QList>

#include <windows.h>

#include <string>
#include <vector>

#include "support/user_folders.h"

namespace testsupport {

namespace {

const wchar_t* const kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// A shell-folder setting as it was before the test.
struct SavedValue {
  std::wstring name;
  bool present = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// The first call asks only for the size, with a null buffer, and the second reads into a buffer of
// that size. The last resize trims the buffer to the bytes actually returned. Any failure leaves
// present false, which the destructor treats as a value to delete.
SavedValue read(const std::wstring& name) {
  SavedValue v;
  v.name = name;
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &v.type, nullptr, &size) !=
      ERROR_SUCCESS)
    return v;
  v.data.resize(size);
  v.present = RegGetValueW(HKEY_CURRENT_USER, kKey, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &v.type, v.data.data(),
                           &size) == ERROR_SUCCESS;
  v.data.resize(size);
  return v;
}

void point(const wchar_t* name, const QString& folder) {
  // Backslash separators, because a registry path is read by Windows itself.
  const std::wstring value = QDir::toNativeSeparators(folder).toStdWString();
  const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, REG_SZ, value.c_str(),
                                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  // A failure here aborts the whole test process instead of running the tests with the real
  // folders.
  if (status != ERROR_SUCCESS) qFatal("cannot move the user's folder %ls (error %ld)", name, long(status));
}

}  // namespace

struct UserFolders::Saved {
  QList<SavedValue> values;
};

UserFolders::UserFolders(const QString& home)
    : home_(home),
      // "My documents" in Arabic.
      documents_(home + QString::fromUtf8("/\u0645\u0633\u062a\u0646\u062f\u0627\u062a\u064a")),
      appData_(home + QStringLiteral("/AppData/Roaming/Tillvane/Tillvane")),
      saved_(std::make_unique<Saved>()) {
  QDir().mkpath(documents_);
  QDir().mkpath(home + QStringLiteral("/AppData/Roaming"));
  saved_->values = {read(L"Personal"), read(L"AppData")};
  point(L"Personal", documents_);
  point(L"AppData", home + QStringLiteral("/AppData/Roaming"));
}

UserFolders::~UserFolders() {
  HKEY key;
  // If the key cannot be opened, nothing is put back.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  for (const SavedValue& v : saved_->values) {
    if (v.present) {
      RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    } else {
      RegDeleteValueW(key, v.name.c_str());
    }
  }
  RegCloseKey(key);
}

QProcessEnvironment UserFolders::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

}  // namespace testsupport
