// tillvane-box run as a real process on real box files in a temporary
// directory.
#ifdef _WIN32
#include "../store/win_process.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "json.h"
#include "store/crc32.h"
#include "store/file_system.h"
#include "typed_json.h"

#ifndef _WIN32
// Passed to posix_spawn so that the tool and the lock holder inherit the test's environment.
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

// What one run of the tool gave back. status stays -1 when the tool could not be started.
// Otherwise it is the exit code, or on POSIX 128 plus the signal number when a signal ended the
// tool.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file's contents with exactly these bytes, in binary so that no newline is
// translated.
void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Splits on newlines; a final newline gives no empty last line, so "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Every file under dir with its bytes: what "nothing was written" compares.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Keys are paths relative to dir. Folders map to a placeholder, so a newly made empty folder
  // also counts as a change.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    files[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? readFile(e.path()) : "<dir>";
  return files;
}

class BoxToolTest : public ::testing::Test {
 protected:
  // Makes a fresh root holding store (the box files) and scratch (the tool's captured output), so
  // snapshots of the store never see the output files.
  void SetUp() override {
#ifdef _WIN32
    std::random_device rd;
    // Windows has no mkdtemp, so random names are tried until create_directory makes a new folder;
    // the test fails after 100 attempts.
    for (int attempt = 0; root_.empty(); ++attempt) {
      ASSERT_LT(attempt, 100);
      const fs::path p = fs::temp_directory_path() / ("tillvane_box_test." + std::to_string(rd()));
      if (fs::create_directory(p)) root_ = p;
    }
#else
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the path of the folder it made.
    std::string tmpl = (fs::temp_directory_path() / "tillvane_box_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
#endif
    dir_ = root_ / "store";
    scratch_ = root_ / "scratch";
    fs::create_directories(dir_);
    fs::create_directories(scratch_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the tool with args; its output goes to files outside the store dir.
  ToolRun tool(const std::vector<std::string>& args) {
    // argv[0] is the tool's path fixed at build time. cargv points into argv's strings, so argv
    // must outlive the spawn.
    std::vector<std::string> argv{TILLVANE_BOX_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
#ifdef _WIN32
    ToolRun r;
    // The handles are inheritable, so the child can write its output through them.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    auto create = [&](const char* name) {
      return CreateFileW((scratch_ / name).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE out = create("out"), err = create("err");
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << "cannot make the output files in " << scratch_ << ": error " << GetLastError();
      if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
      if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
      return r;
    }
    HANDLE process = norv::test::win::startProcess(argv, nullptr, out, err);
    // The error is read at once, before CloseHandle can overwrite it.
    const DWORD startError = GetLastError();
    // The parent's copies are closed before the wait; only the child writes to the files.
    CloseHandle(out);
    CloseHandle(err);
    if (!process) {
      ADD_FAILURE() << "cannot start " << argv[0] << ": error " << startError;
      return r;
    }
    r.status = norv::test::win::waitForExit(process);
    CloseHandle(process);
    // The outputs are read only after the child has exited and every handle to them is closed.
    r.out = readFile(scratch_ / "out");
    r.err = readFile(scratch_ / "err");
    return r;
#else
    const std::string outPath = (scratch_ / "out").string();
    const std::string errPath = (scratch_ / "err").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's descriptors 1 and 2 are opened on the scratch files, truncated on each run.
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ToolRun r;
    const int rc = posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << cargv[0];
      return r;
    }
    int ws = 0;
    // Blocks until the tool exits; there is no timeout.
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
#endif
  }

  // The store folder as a string, for the tool's arguments.
  std::string d() const { return dir_.string(); }
  // Box files are named NAME.norv in the store folder.
  fs::path box(const std::string& name) const { return dir_ / (name + ".norv"); }
  // The file's existence is what lets the tool find the box; an empty file holds no entries.
  void createEmptyBox(const std::string& name) { writeFile(box(name), ""); }

  // Runs put and fails the test unless it exits 0 and prints nothing on either stream. An ASSERT
  // here returns only from put, so the caller goes on.
  void put(const std::vector<std::string>& args) {
    std::vector<std::string> a{"put"};
    a.insert(a.end(), args.begin(), args.end());
    const ToolRun r = tool(a);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
    ASSERT_EQ(r.out, "");
  }

  fs::path root_, dir_, scratch_;
};

// The values below go through the tool, the store's file and back.
const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"B", R"({"int": 5})"},
    {"b", R"({"double": 5.0})"},
    {"", R"({"str": "empty key; \"quoted\" \u00e9"})"},
    {"a", R"({"map": [[{"str": "name"}, {"str": "Milk"}], [{"str": "price"}, {"double": 4.5}], )"
          R"([{"int": 3}, null], [{"str": "area"}, {"strs": ["x", "y"]}]]})"},
    {"c", R"({"list": [{"bytes": [0, 255]}, {"ints": [-1, 9007199254740992]}, {"doubles": [0.1, "NaN", "-Infinity"]}, )"
          R"({"bools": [true, false]}, {"list": []}, {"map": []}]})"},
    {"d1", R"({"datetime": {"us": 1700000000123000, "utc": true}})"},
    {"d2", R"({"datetime": {"us": -1000, "utc": false}})"},
    {"d3", R"({"datetime": {"us": 86400000000, "utc": false, "nozone": true}})"},
    {"e", R"({"bigint": "-123456789012345678901234567890"})"},
    {"f", R"({"refs": {"box": "bproducts", "keys": ["k", 4294967295]}})"},
    {"g", "null"},
    {"h", R"({"bool": false})"},
};

// Box names match regardless of case here: bMain and BMAIN both reach the file bmain.norv.
// --int-key works both before and after DIR.
TEST_F(BoxToolTest, PutThenDumpPrintsEveryKindBackInKeyOrder) {
  createEmptyBox("bmain");
  for (const auto& [k, v] : kEntries) put({d(), "bMain", k, v});
  put({"--int-key", d(), "bmain", "10", R"({"str": "ten"})"});
  put({d(), "bmain", "--int-key", "2", R"({"str": "two"})"});
  // A second put to key B replaces the first, so only one B line is expected.
  put({d(), "bmain", "B", R"({"int": 6})"});  // replaces 5

  const ToolRun r = tool({"dump", d(), "BMAIN"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto got = lines(r.out);

  // Each expected value goes through the same typed-JSON parse and print, so the test checks the
  // round trip and not how each kind is spelled.
  std::map<std::string, std::string> expectedByKey(kEntries.begin(), kEntries.end());
  expectedByKey["B"] = R"({"int": 6})";
  // Integers first by value, then strings by code unit: 2, 10, "", "B", "a", "b", ...
  std::vector<std::string> expected{R"({"key": 2, "value": {"str": "two"}})",
                                    R"({"key": 10, "value": {"str": "ten"}})"};
  // std::map iterates in byte order, which for these keys is the code-unit order the tool prints
  // in after the integer keys.
  for (const auto& [k, v] : expectedByKey) {
    std::string key;
    // Quotes and escapes the key, including the empty one, the way the dump line shows it.
    tvbox::appendJsonString(key, k);
    expected.push_back("{\"key\": " + key + ", \"value\": " + tvbox::toTypedJson(tvbox::parseTypedJson(v)) + "}");
  }
  EXPECT_EQ(got, expected);
  // Each line is one JSON object of a key and a typed value.
  for (const auto& l : got) {
    // Each line must parse as plain JSON with exactly the members key and value, in that order.
    const tvbox::Json j = tvbox::parseJson(l);
    ASSERT_EQ(j.members.size(), 2u) << l;
    EXPECT_EQ(j.members[0].first, "key");
    EXPECT_EQ(j.members[1].first, "value");
    EXPECT_NO_THROW(tvbox::fromTypedJson(j.members[1].second)) << l;
  }
  // The tool released the box: no lock is left held, so it opens again.
  EXPECT_EQ(tool({"dump", d(), "bmain"}).status, 0);
}

TEST_F(BoxToolTest, DeleteAndCompact) {
  createEmptyBox("bbills");
  // Five writes of one key leave five frames in the file, and only the last one is live.
  for (int i = 0; i < 5; ++i) put({d(), "bbills", "k", R"({"int": )" + std::to_string(i) + "}"});
  put({d(), "bbills", "other", R"({"str": "x"})"});
  const auto before = fs::file_size(box("bbills"));

  ToolRun r = tool({"delete", d(), "bbills", "other"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_GT(fs::file_size(box("bbills")), before);  // a deletion frame was appended

  // A second delete of the same key finds nothing, so the tool exits 1 with exactly one error
  // line.
  r = tool({"delete", d(), "bbills", "other"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("no key \"other\""), std::string::npos) << r.err;

  const auto beforeCompact = fs::file_size(box("bbills"));
  r = tool({"compact", d(), "bbills"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Compaction prints four lines; after it only "k" is left, so the file shrinks to the single
  // 20-byte frame counted below.
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{"file: " + box("bbills").string(), "entries: 1",
                                                    "size before: " + std::to_string(beforeCompact) + " bytes",
                                                    "size after: 20 bytes"}));
  // One frame is left: length field, key "k", integer 4, checksum.
  EXPECT_EQ(fs::file_size(box("bbills")), 4u + 3u + 9u + 4u);
  r = tool({"dump", d(), "bbills"});
  EXPECT_EQ(r.out, "{\"key\": \"k\", \"value\": {\"int\": 4}}\n");
}

// "é" repeated: each is two UTF-8 bytes but one byte in a reference list's
// stored box name.
std::string eAcute(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\u00e9";
  return s;
}

// 255 characters is the longest name the count byte can give.
TEST_F(BoxToolTest, AReferenceListNameOf255TwoByteCharactersGoesInAndADumpOfItGoesBack) {
  createEmptyBox("bmain");
  createEmptyBox("bcopy");
  const std::string value = R"({"refs": {"box": ")" + eAcute(255) + R"(", "keys": ["k", 7]}})";
  put({d(), "bmain", "r", value});
  // The name's count byte says 255 characters, not 510 bytes.
  const std::string file = readFile(box("bmain"));
  ASSERT_GT(file.size(), 12u);
  EXPECT_EQ(static_cast<unsigned char>(file[12]), 255u);

  const ToolRun dumped = tool({"dump", d(), "bmain"});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  const auto got = lines(dumped.out);
  ASSERT_EQ(got.size(), 1u) << dumped.out;
  const tvbox::Json line = tvbox::parseJson(got[0]);
  const std::string dumpedValue = tvbox::toTypedJson(tvbox::fromTypedJson(line.members[1].second));
  EXPECT_EQ(dumpedValue, tvbox::toTypedJson(tvbox::parseTypedJson(value)));

  // What the dump printed is put back, into another box, unchanged.
  put({d(), "bcopy", "r", dumpedValue});
  // Files equal byte for byte show that the dump loses nothing the file encodes.
  EXPECT_EQ(readFile(box("bcopy")), file);
}

// Frames written by hand: a string key and a raw value payload.
std::string frame(const std::string& key, const std::string& valueBytes) {
  std::string body;
  body += '\x01';
  body += static_cast<char>(key.size());
  body += key;
  body += valueBytes;
  const std::uint32_t len = static_cast<std::uint32_t>(body.size() + 8);
  std::string f;
  for (int i = 0; i < 4; ++i) f += static_cast<char>((len >> (8 * i)) & 0xFF);
  f += body;
  // The checksum covers the length field too, so a damaged length also fails the check.
  const std::uint32_t crc = norv::Crc32::compute(reinterpret_cast<const std::uint8_t*>(f.data()), 0, f.size());
  for (int i = 0; i < 4; ++i) f += static_cast<char>((crc >> (8 * i)) & 0xFF);
  return f;
}

// A type byte 0x03 followed by one byte; the dumps read these back as bool true and false. The
// explicit length 2 keeps kFalse's zero byte.
const std::string kTrue = std::string("\x03\x01", 2);
const std::string kFalse = std::string("\x03\x00", 2);

TEST_F(BoxToolTest, VerifyCountsFramesOfACleanFile) {
  // a=true, b=true, a=false, delete b: 4 frames, 1 live entry, 3 dead.
  const std::string bytes = frame("a", kTrue) + frame("b", kTrue) + frame("a", kFalse) + frame("b", "");
  // Two 13-byte frames per key make the file 52 bytes.
  writeFile(box("bmain"), bytes);
  const auto files = snapshot(dir_);

  const ToolRun r = tool({"verify", d(), "bmain"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto got = lines(r.out);
  const std::vector<std::string> expected{"file: " + box("bmain").string(),
                                          "size: " + std::to_string(bytes.size()) + " bytes",
                                          "valid frames: 4",
                                          "live entries: 1",
                                          "dead frames: 3",
                                          "status: clean"};
  EXPECT_EQ(got, expected);
  // verify writes nothing into the store folder.
  EXPECT_EQ(snapshot(dir_), files);
}

TEST_F(BoxToolTest, VerifyFindsTheDamagedTailAndChangesNothing) {
  const std::string good = frame("a", kTrue) + frame("b", kTrue);
  std::string third = frame("c", kTrue);
  struct Damage {
    const char* name;
    std::string tail;
  };
  std::string flipped = third;
  // Byte 6 is the key "c" (after 4 length bytes, 0x01 and the key length), so the frame's checksum
  // no longer matches.
  flipped[6] ^= 0x10;
  // Each tail follows two good frames that end at offset 26. The expected byte counts after it are
  // 7 (cut short), 26 (bit flip plus a whole frame), 7 (length 0) and 17 (length 0xFFFFFFFF).
  const std::vector<Damage> damages{
      {"cut short", third.substr(0, 7)},
      {"bit flip", flipped + frame("d", kTrue)},  // the valid frame after it is not counted
      {"length 0", std::string(4, '\0') + "xyz"},
      {"length 0xFFFFFFFF", std::string(4, '\xFF') + third},
  };
  for (const auto& dmg : damages) {
    SCOPED_TRACE(dmg.name);
    writeFile(box("bmain"), good + dmg.tail);
    const auto files = snapshot(dir_);
    const ToolRun r = tool({"verify", d(), "bmain"});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto got = lines(r.out);
    ASSERT_GE(got.size(), 3u) << r.out;
    // The last three lines of the report give the status, where the valid frames end, and how many
    // bytes follow.
    EXPECT_EQ(
        std::vector<std::string>(got.end() - 3, got.end()),
        (std::vector<std::string>{"status: damaged tail", "valid frames end at offset: " + std::to_string(good.size()),
                                  "bytes after: " + std::to_string(dmg.tail.size())}));
    EXPECT_NE(r.out.find("valid frames: 2\n"), std::string::npos) << r.out;
    EXPECT_EQ(snapshot(dir_), files);  // no lock file, no side file, no cut
  }
}

TEST_F(BoxToolTest, VerifyReportsAFrameThatCannotBeReadAsAnError) {
  // Checksum right, but type code 13 is not assigned: Tillvane cannot open it.
  writeFile(box("bmain"), frame("a", kTrue) + frame("b", "\x0d"));
  const ToolRun r = tool({"verify", d(), "bmain"});
  // Exit 2 marks a file that cannot be opened, apart from exit 1 for a damaged tail.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("offset 13"), std::string::npos) << r.err;

  // Opening it fails the same way, and leaves the file as it was.
  const auto files = snapshot(dir_);
  const ToolRun dump = tool({"dump", d(), "bmain"});
  EXPECT_EQ(dump.status, 2);
  EXPECT_EQ(dump.out, "");
  EXPECT_EQ(lines(dump.err).size(), 1u) << dump.err;
  EXPECT_NE(dump.err.find("cannot open box bmain"), std::string::npos) << dump.err;
  EXPECT_EQ(snapshot(dir_), files);
}

TEST_F(BoxToolTest, DumpRecoversADamagedTailAsTheProgramDoes) {
  const std::string good = frame("a", kTrue) + frame("b", kFalse);
  // Nine bytes of a 13-byte frame: a tail cut short after two good frames of 26 bytes.
  const std::string tail = frame("c", kTrue).substr(0, 9);
  writeFile(box("bmain"), good + tail);

  const ToolRun r = tool({"dump", d(), "bmain"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Only entry lines on standard output, whatever the store says on the way.
  EXPECT_EQ(r.out,
            "{\"key\": \"a\", \"value\": {\"bool\": true}}\n"
            "{\"key\": \"b\", \"value\": {\"bool\": false}}\n");
  EXPECT_EQ(r.err, "Recovering corrupted box.\n");
  // The open cuts the box back to the 26 bytes of valid frames.
  EXPECT_EQ(readFile(box("bmain")), good);
  bool sideFile = false;
  for (const auto& e : fs::directory_iterator(dir_)) {
    // rfind at position 0 tests for a prefix; the damaged-file name goes on after the dash.
    if (e.path().filename().string().rfind("bmain.norv.damaged-", 0) == 0) {
      sideFile = true;
      EXPECT_EQ(readFile(e.path()), tail);
    }
  }
  EXPECT_TRUE(sideFile);
  // After the recovery, the file verifies as clean.
  EXPECT_EQ(tool({"verify", d(), "bmain"}).status, 0);
}

TEST_F(BoxToolTest, AnInterruptedCompactionIsFinishedByTheOpenAndNotedByVerify) {
  // Only the compaction file is there: the open moves it onto the box file.
  const std::string bytes = frame("a", kTrue);
  // The .norvc file stands alone, with no .norv file beside it.
  writeFile(dir_ / "bmain.norvc", bytes);
  ToolRun r = tool({"verify", d(), "bmain"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("note: only the file of an interrupted compaction is there"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("live entries: 1\n"), std::string::npos) << r.out;
  // verify only reports the leftover; the move onto the box file is left to an open.
  EXPECT_FALSE(fs::exists(box("bmain")));

  r = tool({"dump", d(), "bmain"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"key\": \"a\", \"value\": {\"bool\": true}}\n");
  EXPECT_EQ(r.err, "Restoring compacted file.\n");
  EXPECT_EQ(readFile(box("bmain")), bytes);
  EXPECT_FALSE(fs::exists(dir_ / "bmain.norvc"));

  // Beside a whole box file, a compaction file is a leftover that the open deletes.
  writeFile(dir_ / "bmain.norvc", "partial");
  r = tool({"verify", d(), "bmain"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("note: bmain.norvc is left from an interrupted compaction"), std::string::npos) << r.out;
  EXPECT_EQ(tool({"dump", d(), "bmain"}).status, 0);
  EXPECT_FALSE(fs::exists(dir_ / "bmain.norvc"));
}

// One case of arguments that the tool must refuse; errPart is a piece of the single error line it
// must print.
struct BadInput {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the store directory
  std::string errPart;
};

// gtest prints a parameter with this, so a failure shows the case's name and not its bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BoxToolBadInput : public BoxToolTest, public ::testing::WithParamInterface<BadInput> {};

// Each bad input gets the prefixed one-line error and a nonzero exit, with no change to the store
// folder.
TEST_P(BoxToolBadInput, OneLineOnStderrNonZeroExitAndNothingWritten) {
  writeFile(box("bmain"), frame("a", kTrue));
  const auto files = snapshot(dir_);
  std::vector<std::string> args = GetParam().args;
  for (auto& a : args) {
    // The placeholders are replaced here, because the store folder is made only in SetUp.
    if (a == "@") a = d();
    if (a == "@missing") a = (dir_ / "missing").string();
  }
  const ToolRun r = tool(args);
  EXPECT_NE(r.status, 0);
  const auto errLines = lines(r.err);
  ASSERT_EQ(errLines.size(), 1u) << r.err;
  EXPECT_EQ(errLines[0].rfind("tillvane-box: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().errPart), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(dir_), files);
  // No command may create a missing folder, put included.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// One byte over the 255-byte limit for keys and reference keys.
const std::string k256(256, 'k');
#ifdef _WIN32
// A Windows command line is UTF-16, so it cannot carry bytes that are not
// UTF-8; what comes nearest is a lone surrogate (written here in the
// three-byte form that the test's launcher turns into one).
const std::string kNotUtf8 = "\xed\xa0\x80";
#else
// The byte 0xff never occurs in valid UTF-8.
const std::string kNotUtf8 = "\xff";
#endif

// Each case's name becomes its test name. Boundary values: 4294967296 is one past the largest
// integer key; 9007199254740993 is 2^53 + 1, which a double cannot hold, while 2^53 in kEntries
// goes through; 1500 us is 1.5 ms; 8640000000000001000 us is 1 ms past 100,000,000 days of
// 86,400,000 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxToolBadInput,
    ::testing::Values(
        BadInput{"NoCommand", {}, "no command"}, BadInput{"UnknownCommand", {"show", "@", "bmain"}, "unknown command"},
        BadInput{"UnknownOption", {"dump", "--all", "@", "bmain"}, "unknown option --all"},
        BadInput{"MissingOperand", {"put", "@", "bmain", "k"}, "usage: tillvane-box put"},
        BadInput{"NoDirectory", {"dump", "@missing", "bmain"}, "no directory"},
        BadInput{"NoDirectoryPut", {"put", "@missing", "bmain", "k", "null"}, "no directory"},
        BadInput{"NoBoxDump", {"dump", "@", "bnothere"}, "no box bnothere"},
        BadInput{"NoBoxPut", {"put", "@", "bnothere", "k", "null"}, "no box bnothere"},
        BadInput{"NoBoxCompact", {"compact", "@", "bnothere"}, "no box"},
        BadInput{"NoBoxVerify", {"verify", "@", "bnothere"}, "no box"},
        BadInput{"NameWithPath", {"put", "@", "../store/bmain", "k", "null"}, "not a box name"},
        BadInput{"ValueNotJson", {"put", "@", "bmain", "k", "{int: 5}"}, "VALUE: invalid JSON"},
        BadInput{"ValueUntyped", {"put", "@", "bmain", "k", "5"}, "VALUE: value: a typed value"},
        BadInput{"ValueWrongKind", {"put", "@", "bmain", "k", R"({"int": 5.5})"}, "value.int"},
        BadInput{"IntegerNotExact", {"put", "@", "bmain", "k", R"({"int": 9007199254740993})"}, "bigint"},
        BadInput{"IntegerInListNotExact",
                 {"put", "@", "bmain", "k", R"({"list": [{"ints": [1, 9007199254740993]}]})"},
                 "value[0][1]"},
        BadInput{
            "SubMillisecond", {"put", "@", "bmain", "k", R"({"datetime": {"us": 1500, "utc": true}})"}, "millisecond"},
        BadInput{"DateOutOfRange",
                 {"put", "@", "bmain", "k", R"({"datetime": {"us": 8640000000000001000, "utc": true}})"},
                 "100,000,000 days"},
        BadInput{"BigIntTooLong",
                 {"put", "@", "bmain", "k", R"({"bigint": ")" + std::string(256, '9') + "\"}"},
                 "255 characters"},
        BadInput{"RefsNameTooLong",
                 {"put", "@", "bmain", "k", R"({"refs": {"box": ")" + eAcute(256) + R"(", "keys": []}})"},
                 "at most 255 characters, this one has 256"},
        BadInput{"RefsNameAboveLatin1",
                 {"put", "@", "bmain", "k", R"({"refs": {"box": "b\u20ac", "keys": []}})"},
                 "up to U+00FF"},
        BadInput{"RefsKeyTooLong",
                 {"put", "@", "bmain", "k", R"({"refs": {"box": "b", "keys": [")" + k256 + "\"]}}"},
                 "255 UTF-8 bytes"},
        BadInput{"KeyTooLong", {"put", "@", "bmain", k256, "null"}, "at most 255 UTF-8 bytes"},
        BadInput{"KeyTooLongDelete", {"delete", "@", "bmain", k256}, "at most 255 UTF-8 bytes"},
        BadInput{"KeyNotUtf8", {"put", "@", "bmain", kNotUtf8, "null"}, "not valid UTF-8"},
        BadInput{"IntKeyTooLarge", {"put", "--int-key", "@", "bmain", "4294967296", "null"}, "0 to 4294967295"},
        BadInput{"IntKeyNegative", {"put", "--int-key", "@", "bmain", "-1", "null"}, "0 to 4294967295"},
        BadInput{"IntKeyNotNumber", {"delete", "--int-key", "@", "bmain", "1x"}, "0 to 4294967295"},
        BadInput{"DeleteAbsentKey", {"delete", "@", "bmain", "zz"}, "no key \"zz\""}),
    [](const auto& info) { return std::string(info.param.name); });

// A second process holding the box, as a running till does.
#ifdef _WIN32
class Holder {
 public:
  // Starts the lock holder with its input and output on pipes; its errors go to the test's own
  // standard error.
  Holder(const fs::path& dir, const std::string& name, const std::string& key) {
    norv::test::win::Pipe in(true), out(false);
    if (!in.read || !out.read) throw std::runtime_error("pipe");
    const auto u8 = dir.u8string();
    process_ = norv::test::win::startProcess({LOCK_HOLDER_EXE, std::string(u8.begin(), u8.end()), name, key}, in.read,
                                             out.write, GetStdHandle(STD_ERROR_HANDLE));
    const DWORD startError = GetLastError();
    // The child's ends are closed here. Closing toChild_ then reaches the holder as end of input,
    // and a holder that dies gives end of file on fromChild_.
    CloseHandle(in.read);
    CloseHandle(out.write);
    toChild_ = in.write;
    fromChild_ = out.read;
    if (!process_) throw std::runtime_error("cannot start the lock holder: error " + std::to_string(startError));
  }
  // A holder that was never finished is killed, so a failed test does not leave it running with
  // the box locked.
  ~Holder() {
    if (process_) {
      TerminateProcess(process_, 9);
      norv::test::win::waitForExit(process_);
      CloseHandle(process_);
    }
    if (toChild_) CloseHandle(toChild_);
    CloseHandle(fromChild_);
  }
  // Reads one byte at a time up to a newline; end of pipe or a read error ends the line early.
  std::string readLine() {
    std::string l;
    char c;
    DWORD n = 0;
    while (ReadFile(fromChild_, &c, 1, &n, nullptr) && n == 1 && c != '\n') l += c;
    if (!l.empty() && l.back() == '\r') l.pop_back();  // the holder's std::endl in text mode
    return l;
  }
  // Lets the holder write once more and exit; returns its exit status.
  int finish() {
    // Closing the holder's input is what lets it go on.
    CloseHandle(toChild_);
    toChild_ = nullptr;
    const int status = norv::test::win::waitForExit(process_);
    CloseHandle(process_);
    process_ = nullptr;
    return status;
  }

 private:
  HANDLE process_ = nullptr;
  HANDLE toChild_ = nullptr;
  HANDLE fromChild_ = nullptr;
};
#else
class Holder {
 public:
  Holder(const fs::path& dir, const std::string& name, const std::string& key) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // In the child, the read end of in becomes standard input and the write end of out becomes
    // standard output.
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // The child also drops the test's ends, so it sees end of input once the test closes toChild_.
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string exe = LOCK_HOLDER_EXE, d = dir.string(), n = name, k = key;
    char* argv[] = {exe.data(), d.data(), n.data(), k.data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes the child's ends for the same reason, so a dead holder gives end of file
    // to readLine().
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~Holder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (toChild_ >= 0) close(toChild_);
    close(fromChild_);
  }
  // Reads one byte at a time up to a newline; end of pipe or a read error ends the line early.
  std::string readLine() {
    std::string l;
    char c;
    while (read(fromChild_, &c, 1) == 1 && c != '\n') l += c;
    return l;
  }
  // Lets the holder write once more and exit; returns its exit status.
  int finish() {
    close(toChild_);
    toChild_ = -1;
    int ws = 0;
    // Waits for the holder's exit; the destructor then has no process left to kill.
    waitpid(pid_, &ws, 0);
    pid_ = -1;
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

#endif

// The holder opens the box as bMain and keeps it open until finish(). Its last write, under key
// fromHolder, shows that it kept working.
TEST_F(BoxToolTest, ABoxOpenInAnotherProcessIsRefusedAndThatProcessKeepsWorking) {
  writeFile(box("bmain"), frame("a", kTrue));
  Holder holder(dir_, "bMain", "fromHolder");
  ASSERT_EQ(holder.readLine(), "ready");
  const auto files = snapshot(dir_);
  // The lock file is part of the snapshot, so each refused command below must also leave it in
  // place.
  ASSERT_TRUE(files.count("bmain.lock"));

  for (const auto& args : std::vector<std::vector<std::string>>{{"put", d(), "bmain", "k", "null"},
                                                                {"delete", d(), "bmain", "a"},
                                                                {"compact", d(), "bmain"},
                                                                {"dump", d(), "bmain"}}) {
    SCOPED_TRACE(args[0]);
    const ToolRun r = tool(args);
    // Exit 2 for a box in use, with nothing on standard output.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
    // The holder's lock file is still there, so its lock still guards the box.
    EXPECT_EQ(snapshot(dir_), files);
  }
  // Reading without the registry is allowed while the till runs.
  const ToolRun v = tool({"verify", d(), "bmain"});
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(snapshot(dir_), files);

  EXPECT_EQ(holder.finish(), 0);
  const ToolRun r = tool({"dump", d(), "bmain"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"key\": \"a\", \"value\": {\"bool\": true}}\n"
            "{\"key\": \"fromHolder\", \"value\": {\"str\": \"still working\"}}\n");
}

TEST_F(BoxToolTest, AFolderAndAKeyBeyondAsciiAreTakenAsWritten) {
  const std::string folder =
      "\u0645\u0633\u062a\u0646\u062f\u0627\u062a \u00e9t\u00e9";  // "documents" in Arabic, "été"
  // The folder is made from its UTF-8 spelling, and the tool is given that spelling back as its
  // DIR argument.
  const fs::path store = root_ / norv::pathFromUtf8(folder);
  fs::create_directory(store);
  writeFile(store / "bmain.norv", "");
  const std::string dir = norv::pathToUtf8(store);
  put({dir, "bMain", "\u00e9", R"({"str": "\u0642\u0647\u0648\u0629"})"});
  const ToolRun r = tool({"dump", dir, "bmain"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"key\": \"\u00e9\", \"value\": {\"str\": \"\u0642\u0647\u0648\u0629\"}}\n");
  const ToolRun v = tool({"verify", dir, "bmain"});
  EXPECT_EQ(v.status, 0) << v.err;
  // The path the tool prints is the same UTF-8 spelling.
  EXPECT_EQ(lines(v.out).at(0), "file: " + norv::pathToUtf8(store / "bmain.norv"));
  // Nothing was made beside the folder under a misread name.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_)) names.push_back(norv::pathToUtf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  // Sorted by bytes, the non-ASCII name comes after the two ASCII ones; a misread name would show
  // up as a fourth entry.
  EXPECT_EQ(names, (std::vector<std::string>{"scratch", "store", folder}));
}

TEST_F(BoxToolTest, HelpPrintsUsage) {
  // Both the long and the short flag print usage to standard output and exit 0.
  for (const char* flag : {"--help", "-h"}) {
    const ToolRun r = tool({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: tillvane-box COMMAND", 0), 0u) << r.out;
    for (const char* word : {"dump DIR NAME", "verify DIR NAME", "put DIR NAME KEY VALUE", "delete DIR NAME KEY",
                             "compact DIR NAME", "--int-key", "{\"datetime\""})
      EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

}  // namespace

// The backup holds bbills with b1 only; the restore brings that back and moves the replaced data,
// which has b2, aside.
TEST_F(BoxToolTest, BackupAndRestoreBringBackTheBoxesAndKeepTheReplacedOnes) {
  writeFile(box("bmain"), frame("a", kTrue));
  createEmptyBox("bbills");
  put({d(), "bbills", "b1", R"({"str": "first bill"})"});
  const fs::path dest = root_ / "backups";
  fs::create_directory(dest);
  const ToolRun made = tool({"backup", d(), norv::pathToUtf8(dest)});
  ASSERT_EQ(made.status, 0) << made.err;
  // The backup prints the new folder's path and a newline; substr drops the newline.
  const std::string folder = made.out.substr(0, made.out.size() - 1);
  EXPECT_EQ(fs::path(folder).parent_path(), dest);
  EXPECT_TRUE(fs::exists(fs::path(folder) / "manifest.txt"));

  put({d(), "bbills", "b2", R"({"str": "second bill"})"});
  // restore prints two lines, and the second names where the replaced boxes were kept.
  const ToolRun back = tool({"restore", folder, d()});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(tool({"dump", d(), "bbills"}).out, "{\"key\": \"b1\", \"value\": {\"str\": \"first bill\"}}\n");
  const auto kept = lines(back.out);
  ASSERT_EQ(kept.size(), 2u) << back.out;
  ASSERT_EQ(kept[1].rfind("previous data kept in: ", 0), 0u) << back.out;
  // 23 is the length of "previous data kept in: ", so what is left is the folder path.
  EXPECT_EQ(tool({"dump", kept[1].substr(23), "bbills"}).out,
            "{\"key\": \"b1\", \"value\": {\"str\": \"first bill\"}}\n"
            "{\"key\": \"b2\", \"value\": {\"str\": \"second bill\"}}\n");

  // A backup file changed since: the restore checks first and changes nothing.
  std::ofstream(fs::path(folder) / "bbills.norv", std::ios::app) << "x";
  // One byte appended to the backup copy of bbills must make the whole restore refuse, with no
  // change to the store.
  const auto files = snapshot(dir_);
  const ToolRun refused = tool({"restore", folder, d()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("bbills.norv"), std::string::npos) << refused.err;
  EXPECT_EQ(snapshot(dir_), files);
}

TEST_F(BoxToolTest, BackupAndRestoreAreRefusedWhileTheProgramHoldsTheBoxes) {
  writeFile(box("bmain"), frame("a", kTrue));
  const fs::path dest = root_ / "backups";
  fs::create_directory(dest);
  const ToolRun made = tool({"backup", d(), norv::pathToUtf8(dest)});
  ASSERT_EQ(made.status, 0) << made.err;
  // The holder is started only after the first backup, so that backup succeeded before the box was
  // locked.
  Holder holder(dir_, "bMain", "fromHolder");
  ASSERT_EQ(holder.readLine(), "ready");
  const auto files = snapshot(dir_);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"backup", d(), norv::pathToUtf8(dest)}, {"restore", made.out.substr(0, made.out.size() - 1), d()}}) {
    SCOPED_TRACE(args[0]);
    const ToolRun r = tool(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("in use by another program"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir_), files);
  }
  // Only the first backup's folder is in dest; the refused backup made none.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);
  EXPECT_EQ(holder.finish(), 0);
}
