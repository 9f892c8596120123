// Helper process for the store tests.
//
//   store_test_child hold DIR NAME      opens the box, writes "ready\n" to
//                                       stdout and keeps it open until stdin
//                                       closes; "locked\n" if the lock is
//                                       held elsewhere, "error: ...\n" else.
//   store_test_child writeloop DIR NAME opens the box and puts key i -> i
//                                       for i = 0, 1, 2, ... forever; after
//                                       each put completed it writes i as a
//                                       decimal line to stdout.
//   store_test_child backuploop DIR NAME opens the box and, over and over,
//                                       puts a few entries and backs it up
//                                       into DIR/backups; after each backup
//                                       completed it writes "backup".
#include <unistd.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>

#include "store/backup.h"
#include "store/file_system.h"
#include "store/norv.h"

using namespace norv;

namespace {

void say(const std::string& line) {
  const std::string s = line + "\n";
  if (::write(STDOUT_FILENO, s.data(), s.size()) < 0) _exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s hold|writeloop|backuploop DIR NAME\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
#ifdef _WIN32
  // Lines end in "\n" alone, as on every other platform.
  _setmode(STDIN_FILENO, _O_BINARY);
  _setmode(STDOUT_FILENO, _O_BINARY);
#endif
  setConsoleSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  EventQueue loop;
  NorvImpl norv(loop.poster());
  norv.init(argv[2]);
  auto opening = norv.openBox(argv[3]);
  loop.runUntil([&] { return opening.isDone(); });
  if (auto err = opening.error()) {
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& e) {
      say(isLockHeldError(e) ? "locked" : std::string("error: ") + e.what());
    }
    return 1;
  }
  auto box = opening.wait();
  if (mode == "hold") {
    say("ready");
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
      // A line on stdin asks for one more write, to show the box still works.
      if (c == '\n') {
        auto done = box->put("fromChild", Value(static_cast<std::int64_t>(box->length())));
        loop.runUntil([&] { return done.isDone(); });
        say(done.error() ? "write failed" : "written");
      }
    }
    return 0;
  }
  if (mode == "writeloop") {
    for (std::int64_t i = 0;; ++i) {
      auto done = box->put(Key(i), Value(i));
      loop.runUntil([&] { return done.isDone(); });
      if (done.error()) return 4;
      say(std::to_string(i));
    }
  }
  if (mode == "backuploop") {
    const std::string backups = std::string(argv[2]) + "/backups";
    FileSystem::real()->createDirectories(backups);
    for (std::int64_t i = 0;; ++i) {
      for (int k = 0; k < 50; ++k) box->put("bill" + std::to_string((i * 50 + k) % 700), Value(std::string(200, 'x')));
      auto made = backupOpenBoxes({box}, FileSystem::real(), BackupOptions{backups, "t", 1797000000 + i * 60});
      loop.runUntil([&] { return made.isDone(); });
      if (made.error()) return 4;
      say("backup");
    }
  }
  return 2;
}
