/*
 * Runs the command-line box tool. It turns the argument words into a command, an --int-key flag
 * and operands, and checks every key and value against what the file format can hold before any
 * box is opened. It finds the box file without creating anything, and then either opens the box
 * through the store's registry, driven by a local event queue, or (for verify) replays the file's
 * frames itself without the registry. Every failure travels as a ToolError carrying its exit
 * status. runBoxTool catches it and prints one line on err, and while a command runs the store's
 * own diagnostic lines go to err as well.
 */
#include "box_tool.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "json.h"
#include "store/adapters.h"
#include "store/binary_reader.h"
#include "store/backup.h"
#include "store/binary_writer.h"
#include "store/file_system.h"
#include "store/frame.h"
#include "store/norv.h"
#include "typed_json.h"

namespace tvbox {

namespace fs = std::filesystem;

namespace {

// Printed whole by --help; the exit statuses it lists are the kExit values the commands below
// return.
const char* const kUsage = R"(Usage: tillvane-box COMMAND [--int-key] DIR NAME [KEY [VALUE]]

Looks into and changes the box files of Tillvane. A box NAME lives in the file
DIR/NAME.norv (the name in lower case), e.g. DIR/bproducts.norv for "bProducts".
Close Tillvane first: a box that a running till has open is locked and refused.

Commands:
  dump DIR NAME              Open the box as Tillvane does at start-up (a damaged
                             tail is cut off and kept in a side file) and print
                             every entry in key order, one JSON object a line:
                             {"key": KEY, "value": TYPED-VALUE}
  verify DIR NAME            Check the box file without changing any file; print
                             its valid frames, live entries and dead frames, and
                             where a damaged tail starts.
  put DIR NAME KEY VALUE     Store VALUE (typed JSON) under KEY.
  delete DIR NAME KEY        Remove KEY.
  compact DIR NAME           Rewrite the box file with only its live entries.
  backup DIR DEST            Back up every box of DIR into a new folder
                             "Tillvane backup YYYY-MM-DD HHMM" in DEST, checked
                             and with a manifest; print the folder.
  restore BACKUP DIR         Check the backup folder BACKUP completely, keep the
                             current boxes of DIR as a backup beside BACKUP, and
                             put the backup's boxes in their place. Print both.

Options:
  --int-key                  KEY is an integer 0..4294967295 (otherwise a string
                             of at most 255 UTF-8 bytes)
  --help                     Show this text.
  --                         Everything after this is DIR, NAME, KEY or VALUE.

Typed JSON values (each kind stays apart):
  null  {"int": 5}  {"double": 5.0}  {"double": "NaN"|"Infinity"|"-Infinity"}
  {"bool": true}  {"str": "text"}  {"bytes": [1, 2]}  {"ints": [1, 2]}
  {"doubles": [1.5, 2.0]}  {"bools": [true]}  {"strs": ["a", "b"]}
  {"list": [TYPED, ...]}  {"map": [[TYPED-KEY, TYPED-VALUE], ...]}
  {"datetime": {"us": MICROSECONDS-SINCE-1970, "utc": true}}  (add "nozone": true
  for a date-time without zone, with "utc": false)
  {"bigint": "123456789012345678901234567890"}
  {"refs": {"box": "bname", "keys": ["a", 1]}}
  Keys in dump lines are a JSON string or a JSON integer.

Exit status: 0 done; 1 verify found a damaged tail, or delete found no such
key; 2 error (bad arguments, missing box, locked box, unreadable file, a
backup that fails its check).
)";

// An error that ends the command with one line on stderr.
class ToolError : public std::runtime_error {
 public:
  // Most errors end with kExitError (2); delete passes kExitDamaged for a missing key, which gives
  // status 1.
  explicit ToolError(const std::string& what, int status = kExitError) : std::runtime_error(what), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct CommandLine {
  std::string command;
  bool intKey = false;
  std::vector<std::string> operands;
};

// The first word that is not an option becomes the command, and every later word becomes an
// operand. "--int-key" counts wherever it stands before "--". For example, put --int-key d
// bProducts 7 null gives command put, intKey true, and operands d, bProducts, 7, null. A word of
// two characters or fewer, such as "-x", is never taken as an option.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--int-key") {
      cl.intKey = true;
    } else if (!optionsEnded && a.size() > 2 && a.compare(0, 2, "--") == 0) {
      throw ToolError("unknown option " + a + " (see tillvane-box --help)");
    } else if (cl.command.empty() && cl.operands.empty()) {
      cl.command = a;
    } else {
      cl.operands.push_back(a);
    }
  }
  return cl;
}

// Only A to Z are lowered; bytes of UTF-8 text outside ASCII are left as they are, so a non-ASCII
// box name keeps those characters in its file name.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// What the file format can hold: checked before the box is opened, so that
// a refused value leaves every file as it was.
using norv::kMaxDateTimeMs;
using norv::kMaxIntKey;
constexpr std::size_t kMaxKeyBytes = norv::kMaxStringKeyBytes;

// Raises the first limit k breaks, naming `where`; an integer key must be 0 to kMaxIntKey, and a
// string key must be valid UTF-8 of at most kMaxKeyBytes bytes.
void checkKey(const norv::Key& k, const std::string& where) {
  if (k.isInt()) {
    if (k.asInt() < 0 || k.asInt() > kMaxIntKey)
      throw ToolError(where + ": an integer key is 0 to 4294967295, got " + std::to_string(k.asInt()));
  } else {
    if (!isValidUtf8(k.asString())) throw ToolError(where + ": the key is not valid UTF-8");
    if (k.asString().size() > kMaxKeyBytes)
      throw ToolError(where + ": a string key holds at most 255 UTF-8 bytes, this one has " +
                      std::to_string(k.asString().size()));
  }
}

// A box keeps an integer as the 64-bit floating number nearest to it; only
// those that come back unchanged are accepted.
bool storedExactly(std::int64_t i) {
  // Any double at or above 2^63 would be undefined to convert back, and INT64_MAX itself rounds up
  // to 2^63, so it is refused here; below that, 2^53+1 (9007199254740993) becomes 9007199254740992
  // and fails the comparison.
  const double d = static_cast<double>(i);
  if (d >= 9223372036854775808.0) return false;
  return static_cast<std::int64_t>(d) == i;
}

void checkInt(std::int64_t i, const std::string& where) {
  if (!storedExactly(i))
    throw ToolError(where + ": the integer " + std::to_string(i) +
                    " cannot be stored exactly (a box keeps integers as 64-bit floating numbers); "
                    "use {\"bigint\": \"" +
                    std::to_string(i) + "\"}");
}

// Walks the value as a tree, so a fault deep inside is named by its path. For example, the key of
// the third entry of a map held in a list is reported as value[0][2][0]. Kinds with no check here
// pass as they are.
void checkStorable(const norv::Value& v, const std::string& where) {
  using namespace norv;
  if (const auto* i = v.getIf<std::int64_t>()) {
    checkInt(*i, where);
  } else if (const auto* s = v.getIf<std::string>()) {
    if (!isValidUtf8(*s)) throw ToolError(where + ": the text is not valid UTF-8");
  } else if (const auto* l = v.getIf<IntList>()) {
    for (std::size_t k = 0; k < l->size(); ++k) checkInt((*l)[k], where + "[" + std::to_string(k) + "]");
  } else if (const auto* sl = v.getIf<StringList>()) {
    for (const auto& s2 : *sl)
      if (!isValidUtf8(s2)) throw ToolError(where + ": a text is not valid UTF-8");
  } else if (const auto* gl = v.getIf<List>()) {
    for (std::size_t k = 0; k < gl->size(); ++k) checkStorable((*gl)[k], where + "[" + std::to_string(k) + "]");
  } else if (const auto* m = v.getIf<Map>()) {
    for (std::size_t k = 0; k < m->size(); ++k) {
      checkStorable(m->keyAt(k), where + "[" + std::to_string(k) + "][0]");
      checkStorable(m->valueAt(k), where + "[" + std::to_string(k) + "][1]");
    }
  } else if (const auto* dt = v.getIf<DateTime>()) {
    // 1500 us is refused, and 2000 us passes as 2 ms.
    if (dt->microsecondsSinceEpoch % 1000 != 0)
      throw ToolError(where + ": a box keeps date-times to the millisecond; \"us\" must be a multiple of 1000");
    const std::int64_t ms = dt->microsecondsSinceEpoch / 1000;
    if (ms < -kMaxDateTimeMs || ms > kMaxDateTimeMs)
      throw ToolError(where + ": a date-time lies within 100,000,000 days of 1970-01-01");
  } else if (const auto* b = v.getIf<BigInt>()) {
    if (b->decimal.size() > kMaxBigIntChars) throw ToolError(where + ": a big integer holds at most 255 characters");
  } else if (const auto* r = v.getIf<NorvList>()) {
    // The file keeps the name one byte a character, so it is counted in
    // characters, not in the bytes of its UTF-8 text.
    std::string stored;
    if (!isValidUtf8(r->boxName)) throw ToolError(where + ": the box name of a reference list is not valid UTF-8");
    // boxNameBytes fails on any character above U+00FF. Two characters that take three UTF-8 bytes
    // are therefore counted as 2 against kMaxBoxNameChars.
    if (!boxNameBytes(r->boxName, stored))
      throw ToolError(where + ": the box name of a reference list holds only characters up to U+00FF");
    if (stored.size() > kMaxBoxNameChars)
      throw ToolError(where + ": the box name of a reference list holds at most 255 characters, this one has " +
                      std::to_string(stored.size()));
    for (std::size_t k = 0; k < r->keys.size(); ++k) checkKey(r->keys[k], where + ".keys[" + std::to_string(k) + "]");
  }
}

// A string key is taken word for word. An integer key must be plain decimal digits: from_chars
// reads no sign, no space and no trailing text, and any of these makes r.ptr stop short of e or
// sets an error. So "-1", " 7" and "7x" are refused, and so is "4294967296", being over
// kMaxIntKey.
norv::Key parseKeyArgument(const std::string& text, bool intKey) {
  if (!intKey) {
    norv::Key k(text);
    checkKey(k, "KEY");
    return k;
  }
  std::uint64_t v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  const auto r = std::from_chars(b, e, v);
  if (text.empty() || r.ec != std::errc() || r.ptr != e || text[0] == '+' || v > kMaxIntKey)
    throw ToolError("KEY: an integer key is 0 to 4294967295, got \"" + text + "\"");
  return norv::Key(static_cast<std::int64_t>(v));
}

// Where a command finds its box. The store creates the directory and an
// empty box file when they are missing; the tool must not, so it looks first.
struct BoxLocation {
  std::string dir;
  std::string name;      // as given
  fs::path boxFile;      // DIR/name.norv, lower case
  fs::path compactFile;  // DIR/name.norvc
};

// The name may not contain "/", "\\" or NUL, so the box file always lies directly in DIR. Either
// the .norv file or a left-over .norvc file is enough for the box to count as present.
BoxLocation locateBox(const std::string& dir, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    throw ToolError("\"" + name + "\" is not a box name");
  std::error_code ec;
  // Arguments are UTF-8; on Windows a path made from them directly would be
  // read in the ANSI code page.
  const fs::path d = norv::pathFromUtf8(dir);
  if (!fs::is_directory(d, ec)) throw ToolError("no directory " + dir);
  BoxLocation loc{dir, name, d / (lowerAscii(name) + ".norv"), d / (lowerAscii(name) + ".norvc")};
  if (!fs::is_regular_file(loc.boxFile, ec) && !fs::is_regular_file(loc.compactFile, ec))
    throw ToolError("no box " + name + " in " + dir + " (no file " + norv::pathToUtf8(loc.boxFile) + ")");
  return loc;
}

// A box opened through the store's registry, as the program opens it, with
// a plain event queue as the owner loop. Every wait drains that queue.
class OpenedBox {
 public:
  // queue_ is declared before registry_, so the queue exists when its poster is handed over. The
  // box opens at once, and a lock held by another process gets its own message.
  explicit OpenedBox(const BoxLocation& loc) : registry_(queue_.poster()) {
    registry_.init(loc.dir);
    try {
      box_ = await(registry_.openBox(loc.name));
    } catch (const std::exception& e) {
      if (norv::isLockHeldError(e))
        throw ToolError("box " + loc.name + " in " + loc.dir +
                        " is in use by another program (is Tillvane running?): " + e.what());
      throw ToolError("cannot open box " + loc.name + " in " + loc.dir + ": " + e.what());
    }
  }
  // The destructor body runs before any member is destroyed, so the box is closed while the
  // registry and queue still exist; an error while closing is dropped.
  ~OpenedBox() {
    if (!box_) return;
    try {
      await(box_->close());
    } catch (...) {
      // Closing only releases the handles and the lock file; the data was
      // written (or its error reported) before.
    }
  }
  OpenedBox(const OpenedBox&) = delete;
  OpenedBox& operator=(const OpenedBox&) = delete;

  norv::Box& box() { return *box_; }

  // Runs queued events until the completion is done, and only then calls wait(). Without the queue
  // being drained, nothing would move the completion forward.
  void await(const norv::Completion<>& c) {
    queue_.runUntil([&] { return c.isDone(); });
    c.wait();
  }
  std::shared_ptr<norv::Box> await(const norv::Completion<std::shared_ptr<norv::Box>>& c) {
    queue_.runUntil([&] { return c.isDone(); });
    return c.wait();
  }

 private:
  norv::EventQueue queue_;
  norv::NorvImpl registry_;
  std::shared_ptr<norv::Box> box_;
};

void needOperands(const CommandLine& cl, std::size_t n, const char* shape) {
  if (cl.operands.size() != n)
    throw ToolError(std::string("usage: tillvane-box ") + shape + " (see tillvane-box --help)");
}

// Lines are gathered and written out each time they reach 64 KiB (1 << 16 = 65536 bytes), and the
// rest after the walk. A failed write is noticed once, at the end.
int dump(const CommandLine& cl, std::ostream& out) {
  needOperands(cl, 2, "dump DIR NAME");
  if (cl.intKey) throw ToolError("--int-key is for put and delete");
  const BoxLocation loc = locateBox(cl.operands[0], cl.operands[1]);
  OpenedBox opened(loc);
  std::string buf;
  opened.box().forEach([&](const norv::Key& k, const norv::Value& v) {
    buf += entryLine(k, v);
    buf += '\n';
    if (buf.size() >= (1u << 16)) {
      out << buf;
      buf.clear();
    }
  });
  out << buf;
  out.flush();
  if (!out) throw ToolError("could not write the output");
  return kExitOk;
}

// The key and value are parsed and checked before the box is located or opened, so a refused
// argument leaves the directory untouched.
int put(const CommandLine& cl) {
  needOperands(cl, 4, "put [--int-key] DIR NAME KEY VALUE");
  const norv::Key key = parseKeyArgument(cl.operands[2], cl.intKey);
  norv::Value value;
  try {
    value = parseTypedJson(cl.operands[3]);
  } catch (const std::exception& e) {
    throw ToolError(std::string("VALUE: ") + e.what());
  }
  checkStorable(value, "value");
  const BoxLocation loc = locateBox(cl.operands[0], cl.operands[1]);
  OpenedBox opened(loc);
  opened.await(opened.box().put(key, std::move(value)));
  return kExitOk;
}

std::string keyText(const norv::Key& k) {
  std::string s;
  appendKeyJson(s, k);
  return s;
}

// The key is looked up before anything is written, so a missing key changes no file and exits with
// status 1.
int deleteKey(const CommandLine& cl) {
  needOperands(cl, 3, "delete [--int-key] DIR NAME KEY");
  const norv::Key key = parseKeyArgument(cl.operands[2], cl.intKey);
  const BoxLocation loc = locateBox(cl.operands[0], cl.operands[1]);
  OpenedBox opened(loc);
  if (!opened.box().containsKey(key))
    throw ToolError("no key " + keyText(key) + " in box " + loc.name + "; nothing changed", kExitDamaged);
  opened.await(opened.box().deleteKey(key));
  return kExitOk;
}

// A file that cannot be measured counts as 0 bytes.
std::uintmax_t fileSize(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

// The entry count is the box's length after the compaction.
int compact(const CommandLine& cl, std::ostream& out) {
  needOperands(cl, 2, "compact DIR NAME");
  if (cl.intKey) throw ToolError("--int-key is for put and delete");
  const BoxLocation loc = locateBox(cl.operands[0], cl.operands[1]);
  OpenedBox opened(loc);
  // Measured after the open, which may have restored or cut the file.
  const auto before = fileSize(loc.boxFile);
  opened.await(opened.box().compact());
  const auto after = fileSize(loc.boxFile);
  out << "file: " << norv::pathToUtf8(loc.boxFile) << "\n"
      << "entries: " << opened.box().length() << "\n"
      << "size before: " << before << " bytes\n"
      << "size after: " << after << " bytes\n";
  return kExitOk;
}

// Defined after runBoxTool, in the second anonymous namespace.
int verify(const CommandLine& cl, std::ostream& out);

#ifndef TILLVANE_VERSION
// The version given to backup and restore when the build defines none.
#define TILLVANE_VERSION "unknown"
#endif

// Works on files through the real file system, without opening any box through the registry.
// finishPendingRestore runs on DIR first. The options carry DEST, the version and the current
// time, and the result printed is the folder the backup went into.
int backup(const CommandLine& cl, std::ostream& out) {
  needOperands(cl, 2, "backup DIR DEST");
  if (cl.intKey) throw ToolError("--int-key is for put and delete");
  std::error_code ec;
  if (!fs::is_directory(norv::pathFromUtf8(cl.operands[0]), ec)) throw ToolError("no directory " + cl.operands[0]);
  auto files = norv::FileSystem::real();
  norv::finishPendingRestore(*files, cl.operands[0]);
  out << norv::backupClosedBoxes(*files, cl.operands[0],
                                 norv::BackupOptions{cl.operands[1], TILLVANE_VERSION, std::time(nullptr)})
      << "\n";
  return kExitOk;
}

// Both folders are checked to exist before anything moves. The current boxes are kept in the
// absolute parent folder of BACKUP, and an empty result means nothing was kept, so the second line
// is not printed.
int restore(const CommandLine& cl, std::ostream& out) {
  needOperands(cl, 2, "restore BACKUP DIR");
  if (cl.intKey) throw ToolError("--int-key is for put and delete");
  std::error_code ec;
  const fs::path backupPath = norv::pathFromUtf8(cl.operands[0]);
  if (!fs::is_directory(backupPath, ec)) throw ToolError("no backup folder " + cl.operands[0]);
  if (!fs::is_directory(norv::pathFromUtf8(cl.operands[1]), ec)) throw ToolError("no directory " + cl.operands[1]);
  const std::string parent = norv::pathToUtf8(fs::absolute(backupPath, ec).lexically_normal().parent_path());
  auto files = norv::FileSystem::real();
  const std::string kept = norv::restoreClosedBoxes(*files, cl.operands[0], cl.operands[1],
                                                    norv::BackupOptions{parent, TILLVANE_VERSION, std::time(nullptr)});
  out << "restored: " << cl.operands[0] << "\n";
  if (!kept.empty()) out << "previous data kept in: " << kept << "\n";
  return kExitOk;
}

}  // namespace

// --help or -h anywhere before "--" wins over everything else, even a bad command, because it is
// looked for before the arguments are parsed.
int runBoxTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  for (const auto& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return kExitOk;
    }
  }
  // The store's diagnostic lines ("Recovering corrupted box.") go to stderr,
  // so that standard output holds nothing but the command's result.
  struct ConsoleToErr {
    // The sink is reset to nullptr when consoleToErr goes out of scope, on return and on throw
    // alike, so no lambda holding err outlives this call.
    explicit ConsoleToErr(std::ostream& err) {
      norv::setConsoleSink([&err](const std::string& line) { err << line << '\n' << std::flush; });
    }
    ~ConsoleToErr() { norv::setConsoleSink(nullptr); }
  } consoleToErr(err);
  try {
    const CommandLine cl = parseCommandLine(args);
    if (cl.command.empty()) throw ToolError("no command given (see tillvane-box --help)");
    if (cl.command == "dump") return dump(cl, out);
    if (cl.command == "verify") return verify(cl, out);
    if (cl.command == "put") return put(cl);
    if (cl.command == "delete") return deleteKey(cl);
    if (cl.command == "compact") return compact(cl, out);
    if (cl.command == "backup") return backup(cl, out);
    if (cl.command == "restore") return restore(cl, out);
    throw ToolError("unknown command \"" + cl.command + "\" (see tillvane-box --help)");
  } catch (const ToolError& e) {
    err << "tillvane-box: " << e.what() << '\n';
    return e.status();
  } catch (const std::exception& e) {
    err << "tillvane-box: " << e.what() << '\n';
    return kExitError;
  }
}

namespace {

// The file size is taken by seeking to the end, then the whole file is read in one call; an empty
// file gives an empty vector.
std::vector<std::uint8_t> readWholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw ToolError("cannot read " + norv::pathToUtf8(p));
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
  if (n > 0) in.read(reinterpret_cast<char*>(bytes.data()), n);
  if (!in) throw ToolError("cannot read " + norv::pathToUtf8(p));
  return bytes;
}

// Reads the file the way an open replays it, but only counts: nothing is
// opened through the registry, so no lock file is touched and no file is
// created, cut or renamed. A running till is not disturbed; its last frame may
// then still be on its way and show up as a damaged tail.
int verify(const CommandLine& cl, std::ostream& out) {
  needOperands(cl, 2, "verify DIR NAME");
  if (cl.intKey) throw ToolError("--int-key is for put and delete");
  const BoxLocation loc = locateBox(cl.operands[0], cl.operands[1]);
  std::error_code ec;
  const bool haveBox = fs::is_regular_file(loc.boxFile, ec);
  const bool haveCompaction = fs::is_regular_file(loc.compactFile, ec);
  // The file that the next open will use.
  const fs::path file = haveBox ? loc.boxFile : loc.compactFile;
  const std::vector<std::uint8_t> bytes = readWholeFile(file);

  // A reader with the default adapters, so frames holding adapter kinds decode as an open would
  // decode them.
  const norv::AdapterTable adapters = norv::AdapterTable::withDefaults();
  norv::BinaryReaderImpl reader(bytes.data(), bytes.size(), adapters);
  std::unordered_set<norv::Key, norv::KeyHash> live;
  std::size_t frames = 0;
  std::size_t end = 0;
  bool damaged = false;
  // Frames are replayed in file order. A frame that fails its checks makes readFrame give nothing,
  // and that marks a damaged tail from `end` onward. A frame that passes its checksum but cannot
  // be decoded ends the command with status 2 instead. A delete removes its key from `live`, and
  // any other frame adds it.
  while (end < bytes.size()) {
    std::optional<norv::Frame> frame;
    try {
      frame = reader.readFrame(end);
    } catch (const std::exception& e) {
      throw ToolError("the frame at offset " + std::to_string(end) + " of " + norv::pathToUtf8(file) +
                      " passes its checksum but cannot be read (" + e.what() + "); Tillvane cannot open this box");
    }
    if (!frame) {
      damaged = true;
      break;
    }
    ++frames;
    if (frame->deleted) live.erase(frame->key);
    else live.insert(frame->key);
    // The next frame starts where the reader stopped.
    end = reader.position();
  }

  out << "file: " << norv::pathToUtf8(file) << "\n";
  if (!haveBox) out << "note: only the file of an interrupted compaction is there; the next open restores it\n";
  else if (haveCompaction)
    out << "note: " << norv::pathToUtf8(loc.compactFile.filename())
        << " is left from an interrupted compaction; the next open deletes it\n";
  out << "size: " << bytes.size() << " bytes\n";
  out << "valid frames: " << frames << "\n";
  out << "live entries: " << live.size() << "\n";
  // Every frame that is not the last word on a live key is dead. For example, put a, put a, delete
  // a gives 3 frames, 0 live entries and 3 dead frames.
  out << "dead frames: " << frames - live.size() << "\n";
  if (!damaged) {
    out << "status: clean\n";
    return kExitOk;
  }
  out << "status: damaged tail\n";
  out << "valid frames end at offset: " << end << "\n";
  out << "bytes after: " << bytes.size() - end << "\n";
  // Status 1 for a damaged tail, as the usage text states; no file has been changed.
  return kExitDamaged;
}

}  // namespace

}  // namespace tvbox
