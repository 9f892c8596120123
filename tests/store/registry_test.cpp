// The registry: opening boxes by name, sharing opens, the lock, the change
// listenable and the documents folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "child_process.h"
#include "store/box_impl.h"
#include "test_util.h"

#ifdef _WIN32
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>
#endif

namespace norv {
namespace {

using test::Harness;
using Op = FaultInjectingFileSystem::Op;
namespace fs = std::filesystem;

// Rethrows the stored exception and accepts only a std::system_error whose code is the platform's
// lock-refused code. On Windows that is ERROR_LOCK_VIOLATION; elsewhere it is EWOULDBLOCK or
// EAGAIN, by value. Any other exception type gives false.
bool isLockError(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::system_error& se) {
#ifdef _WIN32
    return se.code() == std::error_code(ERROR_LOCK_VIOLATION, std::system_category());
#else
    return se.code().value() == EWOULDBLOCK || se.code().value() == EAGAIN;
#endif
  } catch (...) {
    return false;
  }
}

TEST(Registry, LetterCaseOfANameNeverMatters) {
  Harness h;
  auto a = h.open("bMain");
  auto b = h.open("BMAIN");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->name(), "bmain");
  EXPECT_EQ(h.norv->box("BmAiN").get(), a.get());
  EXPECT_TRUE(h.norv->isBoxOpen("BMain"));
  EXPECT_EQ(h.fs->count(Op::Lock), 1u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(h.dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bmain.lock", "bmain.norv"}));
}

// Both opens are started before the loop runs, so the second joins the first. One lock and one
// full read serve both, and the name counts as open only once the open completes.
TEST(Registry, ConcurrentOpensOfOneNameShareOneOpen) {
  Harness h;
  auto c1 = h.norv->openBox("bBills");
  auto c2 = h.norv->openBox("BBILLS");
  EXPECT_FALSE(h.norv->isBoxOpen("bBills")) << "still opening";
  h.wait(c1);
  h.wait(c2);
  ASSERT_FALSE(c1.error());
  ASSERT_FALSE(c2.error());
  EXPECT_EQ(c1.wait().get(), c2.wait().get());
  EXPECT_EQ(h.fs->count(Op::Lock), 1u);
  EXPECT_EQ(h.fs->count(Op::ReadAll), 1u);
}

// Both waiting opens get the same lock error from a single lock attempt. The failed name is not
// left registered as open.
TEST(Registry, ConcurrentOpensShareTheErrorAndTheNameStaysFree) {
  Harness h;
  // A second registry in this process holds the box: the lock is per open
  // file, so this behaves as another process would.
  auto holder = std::make_unique<Harness>();
  // Points the second registry at the same folder, so both try to lock the same box file.
  holder->norv->init(h.dir.path());
  auto held = holder->open("bMain");
  auto c1 = h.norv->openBox("bMain");
  auto c2 = h.norv->openBox("bmain");
  h.wait(c1);
  h.wait(c2);
  EXPECT_TRUE(isLockError(c1.error())) << test::messageOf(c1.error());
  EXPECT_TRUE(isLockError(c2.error()));
  EXPECT_EQ(h.fs->count(Op::Lock), 1u);
  EXPECT_FALSE(h.norv->isBoxOpen("bMain"));
  h.loop.runPending();
  // The holder keeps working and its lock file is still there.
  EXPECT_TRUE(fs::exists(h.dir.file("bmain.lock")));
  holder->wait(held->put("k", "holder"));
  holder.reset();
  auto box = h.open("bMain");
  EXPECT_TRUE(box->get("k") == Value("holder"));
}

// The open fails while no path is set. box() throws for a name that was never opened, and what()
// prefixes the message with "NorvError: ".
TEST(Registry, ErrorsOfTheRegistry) {
  EventQueue loop;
  NorvImpl norv(loop.poster());
  auto c = norv.openBox("bMain");
  loop.runUntil([&] { return c.isDone(); });
  EXPECT_EQ(test::messageOf(c.error()), "NorvError: You need to initialize Norv or provide a path to store the box.");
  try {
    norv.box("bMain");
    FAIL();
  } catch (const NorvError& e) {
    EXPECT_EQ(e.message(), "Box not found. Did you forget to call Norv.openBox()?");
    EXPECT_STREQ(e.what(), "NorvError: Box not found. Did you forget to call Norv.openBox()?");
  }
}

// A second init changes only where later opens go. The box already open keeps writing its own
// file, whose size is exactly the one frame written after the re-init.
TEST(Registry, InitTwiceUsesTheSecondPathForLaterOpens) {
  Harness h;
  test::TempDir other;
  auto first = h.open("bFirst");
  h.norv->init(other.path() + "/");
  auto second = h.open("bSecond");
  EXPECT_TRUE(fs::exists(h.dir.file("bfirst.norv")));
  EXPECT_TRUE(fs::exists(other.file("bsecond.norv")));
  EXPECT_FALSE(fs::exists(h.dir.file("bsecond.norv")));
  h.wait(first->put("still", "works"));
  EXPECT_EQ(fs::file_size(h.dir.file("bfirst.norv")), test::encodeFrame("still", Value("works")).size());
  // homePath keeps the path as it was given, trailing slash included.
  EXPECT_EQ(*h.norv->homePath(), other.path() + "/");
}

TEST(Registry, AStoreFolderWithArabicAndAccentedLettersHoldsTheBoxes) {
  Harness h;
  const std::string folder = "\u0645\u062a\u062c\u0631 caf\u00e9";  // "shop" in Arabic, "café"
  // The path is UTF-8. pathFromUtf8 and pathToUtf8 convert it, so the filesystem calls do not go
  // through the narrow locale encoding.
  const std::string dir = h.dir.path() + "/" + folder;
  h.norv->init(dir);
  auto box = h.open("bMain");
  h.wait(box->put("k", "v"));
  EXPECT_EQ(fs::file_size(pathFromUtf8(dir + "/bmain.norv")), test::encodeFrame("k", Value("v")).size());
  // That folder and nothing else, no copy under a misread name beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(pathFromUtf8(h.dir.path()))) {
    names.push_back(pathToUtf8(e.path().filename()));
  }
  EXPECT_EQ(names, std::vector<std::string>{folder});
  h.wait(box->close());
  // After close, init with the same folder and a new open read the stored value back.
  h.norv->init(dir);
  EXPECT_TRUE(h.open("bMain")->get("k") == Value("v"));
}

TEST(Registry, AnotherProcessHoldingTheBoxMakesTheOpenFail) {
  Harness h;
  test::ChildProcess child({"hold", h.dir.path(), "bMain"});
  ASSERT_TRUE(child.started());
  // Waiting for "ready" makes sure the child already holds the lock before this open starts.
  ASSERT_EQ(child.readLine(), "ready");
  auto c = h.norv->openBox("bMain");
  h.wait(c);
  ASSERT_TRUE(c.error());
  EXPECT_TRUE(isLockError(c.error())) << test::messageOf(c.error());
  // The operating system's own message.
#ifdef _WIN32
  EXPECT_NE(test::messageOf(c.error()).find(std::system_category().message(ERROR_LOCK_VIOLATION)), std::string::npos)
      << test::messageOf(c.error());
#else
  // On POSIX systems this is the strerror text for EAGAIN.
  EXPECT_NE(test::messageOf(c.error()).find("Resource temporarily unavailable"), std::string::npos);
#endif
  EXPECT_FALSE(h.norv->isBoxOpen("bMain"));
  h.loop.runPending();
  // The other process is not disturbed.
  child.writeLine("");
  EXPECT_EQ(child.readLine(), "written");
  child.closeStdin();
  EXPECT_EQ(child.waitExit(), 0);
  // Once it has gone, a new open starts from the beginning and succeeds.
  auto box = h.open("bMain");
  EXPECT_TRUE(box->containsKey("fromChild"));
}

// ---- listenable ----

TEST(Listenable, CallsItsListenersOnlyForItsKeys) {
  Harness h;
  auto box = h.open("bMain");
  // The listenable's value is the box itself. Listeners run only for writes to the listed keys.
  auto listenable = box->listenable({"curCustomer"});
  EXPECT_EQ(listenable->value().get(), box.get());
  int first = 0, second = 0;
  std::vector<Value> seenInListener;
  listenable->addListener([&] {
    ++first;
    seenInListener.push_back(box->get("curCustomer", "absent"));
  });
  listenable->addListener([&] { ++second; });
  box->put("storeName", "Corner Shop");
  box->put("curCustomer", "c1");
  // Two writes, of which only one touches curCustomer, give a single call per listener once the
  // loop runs.
  EXPECT_EQ(first, 0) << "called after the operation returned, not during it";
  h.loop.runPending();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  box->deleteKey("curCustomer");
  box->deleteKey("storeName");
  h.loop.runPending();
  EXPECT_EQ(first, 2);
  // Each listener reads the box at call time. After the delete, the default "absent" is returned.
  EXPECT_EQ(seenInListener, (std::vector<Value>{Value("c1"), Value("absent")}));
}

TEST(Listenable, RemovingTheLastListenerUnsubscribes) {
  Harness h;
  auto box = h.open("bMain");
  // Reaches the keystore behind the box so the test can see whether any watcher is subscribed.
  auto& keystore = dynamic_cast<BoxBaseImpl&>(*box).keystore();
  auto listenable = box->listenable({"defaultPrinter"});
  // Creating the listenable does not subscribe; adding the first listener does.
  EXPECT_FALSE(keystore.hasWatchers());
  int calls = 0;
  auto a = listenable->addListener([&] { ++calls; });
  auto b = listenable->addListener([&] { ++calls; });
  EXPECT_TRUE(keystore.hasWatchers());
  listenable->removeListener(a);
  EXPECT_TRUE(keystore.hasWatchers());
  box->put("defaultPrinter", 1);
  h.loop.runPending();
  EXPECT_EQ(calls, 1);
  listenable->removeListener(b);
  EXPECT_FALSE(keystore.hasWatchers());
  box->put("defaultPrinter", 2);
  h.loop.runPending();
  EXPECT_EQ(calls, 1);
  // Adding one again starts a new subscription.
  listenable->addListener([&] { calls += 10; });
  EXPECT_TRUE(keystore.hasWatchers());
  box->put("defaultPrinter", 3);
  h.loop.runPending();
  EXPECT_EQ(calls, 11);
}

TEST(Listenable, AnUndoneWriteCallsAgainWhenTheOldValueComesBack) {
  Harness h;
  auto box = h.open("bMain");
  h.wait(box->put("curCustomer", "old"));
  auto listenable = box->listenable({"curCustomer"});
  std::vector<Value> seen;
  listenable->addListener([&] { seen.push_back(box->get("curCustomer")); });
  // Failing the first append makes the put fail. Its undo brings back "old", which calls the
  // listener a second time.
  h.fs->failNth(Op::Append, 1);
  h.wait(box->put("curCustomer", "new"));
  h.loop.runPending();
  // The first call runs after the undo already happened: both see the box
  // as it is when they run.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen.back() == Value("old"));
}

// ---- documents folder ----

#ifdef _WIN32
// Points the user's documents folder at a folder of the test with Arabic and
// accented letters in its name, and puts the user's own setting back at the
// end, byte for byte. (Tests run in a wine prefix of their own; on a real
// Windows desktop the folder moves for the length of a test.)
class DocumentsFolder : public ::testing::Test {
 protected:
  // The per-user registry value that holds the documents folder setting.
  static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr const wchar_t* kValue = L"Personal";

  void SetUp() override {
    DWORD type = 0, size = 0;
    // The first call only asks for the size. RRF_NOEXPAND keeps an expandable string unexpanded,
    // so the saved bytes can be written back unchanged.
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) ==
        ERROR_SUCCESS) {
      saved_.resize(size);
      ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_ANY | RRF_NOEXPAND, &type, saved_.data(), &size),
                ERROR_SUCCESS);
      // Shrinks the buffer to the byte count the second call reports.
      saved_.resize(size);
      savedType_ = type;
      hadValue_ = true;
    }
    docs = home.path() + "\\\u0645\u0633\u062a\u0646\u062f\u0627\u062a \u00e9t\u00e9";
    ASSERT_TRUE(fs::create_directory(fs::path(std::u8string(docs.begin(), docs.end()))));
    // Where the user's own setting of the folder lives (what moving the
    // folder in its properties writes).
    const std::wstring value = test::win::widen(docs);
    // The size in bytes includes the terminating null wide character.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  // Restores the saved type and bytes, or removes the value if there was none before.
  void TearDown() override {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    if (hadValue_) {
      RegSetValueExW(key, kValue, 0, savedType_, saved_.data(), static_cast<DWORD>(saved_.size()));
    } else {
      RegDeleteValueW(key, kValue);
    }
    RegCloseKey(key);
  }

  test::TempDir home;
  std::string docs;  // UTF-8
  std::vector<BYTE> saved_;
  DWORD savedType_ = 0;
  bool hadValue_ = false;
};

// The known folder is returned as UTF-8, equal to the path the test set.
TEST_F(DocumentsFolder, IsTheKnownFolderInUtf8) { EXPECT_EQ(documentsFolder(), docs); }

TEST_F(DocumentsFolder, InitDocumentsFolderOpensBoxesThereAndNowhereElse) {
  EventQueue loop;
  NorvImpl norv(loop.poster());
  norv.initDocumentsFolder();
  auto c = norv.openBox("bMain");
  loop.runUntil([&] { return c.isDone(); });
  ASSERT_FALSE(c.error()) << test::messageOf(c.error());
  const std::string box = docs + "\\bmain.norv";
  EXPECT_TRUE(fs::exists(fs::path(std::u8string(box.begin(), box.end()))));
  // Nothing was made beside the real folder under a misread name.
  std::vector<fs::path> inHome;
  // The test home should hold only the documents folder, read back under its real name.
  for (const auto& e : fs::directory_iterator(fs::path(std::u8string(home.path().begin(), home.path().end()))))
    inHome.push_back(e.path().filename());
  ASSERT_EQ(inHome.size(), 1u);
  EXPECT_EQ(inHome[0], fs::path(std::u8string(docs.begin(), docs.end())).filename());
  auto closed = c.wait()->close();
  loop.runUntil([&] { return closed.isDone(); });
}
#else

// Saves HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR, then points HOME at a temporary folder and
// unsets the other two. Each test starts from the fallback, and TearDown restores or unsets each
// variable as it was.
class DocumentsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
      const char* s = std::getenv(v);
      saved_.emplace_back(v, s ? std::optional<std::string>(s) : std::nullopt);
    }
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
  }
  void TearDown() override {
    for (auto& [k, v] : saved_) {
      if (v) {
        setenv(k.c_str(), v->c_str(), 1);
      } else {
        unsetenv(k.c_str());
      }
    }
  }
  test::TempDir home;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// With no user-dirs file and no override variable, the folder falls back to $HOME/Documents.
TEST_F(DocumentsFolder, FallsBackToHomeDocuments) { EXPECT_EQ(documentsFolder(), home.path() + "/Documents"); }

TEST_F(DocumentsFolder, ReadsUserDirsWithHomeExpanded) {
  fs::create_directories(home.path() + "/.config");
  // With XDG_CONFIG_HOME unset, the file is read from $HOME/.config, and $HOME inside it is
  // expanded.
  test::writeFile(home.path() + "/.config/user-dirs.dirs", [] {
    std::string s =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    return Bytes(s.begin(), s.end());
  }());
  EXPECT_EQ(documentsFolder(), home.path() + "/Dokumente");
  // The XDG_DOCUMENTS_DIR variable takes precedence over the file.
  setenv("XDG_DOCUMENTS_DIR", "/srv/shop-docs", 1);
  EXPECT_EQ(documentsFolder(), "/srv/shop-docs");
}

TEST_F(DocumentsFolder, InitDocumentsFolderOpensBoxesThere) {
  EventQueue loop;
  NorvImpl norv(loop.poster());
  norv.initDocumentsFolder();
  auto c = norv.openBox("bMain");
  loop.runUntil([&] { return c.isDone(); });
  ASSERT_FALSE(c.error()) << test::messageOf(c.error());
  EXPECT_TRUE(fs::exists(home.path() + "/Documents/bmain.norv"));
}

#endif

// instance() returns the same object on each call.
TEST(Instance, IsOneSharedRegistry) { EXPECT_EQ(&NorvImpl::instance(), &NorvImpl::instance()); }

}  // namespace
}  // namespace norv
