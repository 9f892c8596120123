// The box store beside two general-purpose embedded stores, LevelDB and LMDB,
// on bench_store's workload: 100,000 product-like map records put one per
// write operation; the first open after those puts, every record read once
// and random point gets in the process that wrote; then an open and a walk
// of every record by a fresh process, with the memory they add; the size on
// disk.
//
// Every engine takes and gives the same norv::Value records. The box encodes
// a record in its put and decodes it in its reads; the other two store the
// record's bytes as the box encodes its values (the typed value of a record
// frame, without the frame's length, key and checksum) under the id's 26
// bytes, encoding them in the put and decoding them in the gets and the walk
// with the box's own encoder and reader. So each figure covers the same work
// from a record in hand to a record in hand.
//
// Usage:
//   bench_peers [--rounds R] [--n N] [--dir DIR]
//       R interleaved rounds (default 5: box, LevelDB, LMDB, box, ...), each
//       engine's round in a fresh process and a fresh directory under DIR
//       (default: the system temp folder); prints a Markdown table of the
//       medians and the box's ratio to each peer.
//   bench_peers --engine box|leveldb|lmdb [--n N] [--dir DIR]
//       One round of one engine in DIR (a fresh directory it creates), its
//       figures as "name value" lines and notes as "# ..." lines.
#include <leveldb/db.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <lmdb.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cpu_time.h"
#include "product_records.h"
#include "store/adapters.h"
#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/norv.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }
double cpuSeconds() { return bench::processCpuMs() * 1e-3; }

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one.empty() ? "unknown" : one + " " + five + " " + fifteen + " (1, 5, 15 min)";
}

long maxRssKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// A field of /proc/self/status in KiB (RssAnon, RssFile), or -1.
long statusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string name;
  long v = 0;
  while (in >> name) {
    if (name == field + ":" && in >> v) return v;
    in.ignore(1 << 12, '\n');
  }
  return -1;
}

// Bytes of the regular files under dir.
std::uintmax_t diskBytes(const fs::path& dir) {
  std::uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) total += e.file_size();
  return total;
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

const norv::AdapterTable& adapters() {
  static const norv::AdapterTable table = norv::AdapterTable::withDefaults();
  return table;
}

// The fields of a decoded record, so that no read can be left out.
std::size_t fields(const norv::Value& v) { return v.as<norv::Map>().size(); }

std::size_t decodedFields(const void* data, std::size_t size) {
  norv::BinaryReaderImpl reader(static_cast<const std::uint8_t*>(data), size, adapters());
  return fields(reader.read());
}

// One engine behind the calls the round makes. Records go in and come out as
// norv::Value; every reading call returns the fields it decoded.
class Engine {
 public:
  virtual ~Engine() = default;
  // Creates the store in dir for the puts.
  virtual void create(const fs::path& dir) = 0;
  // One put, one write operation. The box takes the value over.
  virtual void put(const norv::Key& key, norv::Value& value) = 0;
  // Returns when every put is acknowledged (written, not synced).
  virtual void endPuts() {}
  virtual void close() = 0;
  // Opens the store in dir, until every record can be read.
  virtual void open(const fs::path& dir) = 0;
  // Every record once, in key order, with its key.
  virtual std::size_t readAll() = 0;
  virtual std::size_t get(const norv::Key& key) = 0;
};

// The box store: one owner loop and registry, as bench_store has them.
class BoxEngine final : public Engine {
 public:
  explicit BoxEngine(std::size_t records) : records_(records) {}
  void create(const fs::path& dir) override {
    open(dir);
    done_.reserve(records_);
  }
  void put(const norv::Key& key, norv::Value& value) override { done_.push_back(box_->put(key, std::move(value))); }
  void endPuts() override {
    for (auto& c : done_) await(c);
    done_.clear();
  }
  void close() override {
    if (box_) await(box_->close());
    box_.reset();
    registry_.reset();
    queue_.reset();
  }
  void open(const fs::path& dir) override {
    queue_ = std::make_unique<norv::EventQueue>();
    registry_ = std::make_unique<norv::NorvImpl>(queue_->poster());
    registry_->init(dir.string());
    auto c = registry_->openBox("bpeers");
    queue_->runUntil([&] { return c.isDone(); });
    box_ = c.wait();
  }
  std::size_t readAll() override {
    std::size_t n = 0;
    box_->forEach([&n](const norv::Key&, const norv::Value& v) { n += fields(v); });
    return n;
  }
  std::size_t get(const norv::Key& key) override {
    const auto v = box_->find(key);
    return v ? fields(*v) : 0;
  }

 private:
  void await(const norv::Completion<>& c) {
    queue_->runUntil([&] { return c.isDone(); });
    c.wait();
  }
  std::unique_ptr<norv::EventQueue> queue_;
  std::unique_ptr<norv::NorvImpl> registry_;
  std::shared_ptr<norv::Box> box_;
  std::size_t records_;
  std::vector<norv::Completion<>> done_;
};

// Encodes a record's value as the box does, into a buffer kept between puts.
class Encoder {
 public:
  std::string_view encode(const norv::Value& value) {
    writer_.reset();
    writer_.write(value);
    return {reinterpret_cast<const char*>(writer_.data()), writer_.size()};
  }

 private:
  norv::BinaryWriterImpl writer_{adapters()};
};

// LevelDB with its default options (8 MiB block cache, 4 MiB write buffer,
// Snappy compression); puts with the default WriteOptions (not synced).
class LevelDbEngine final : public Engine {
 public:
  ~LevelDbEngine() override { close(); }
  void create(const fs::path& dir) override {
    leveldb::Options options;
    options.create_if_missing = true;
    openWith(options, dir);
  }
  void put(const norv::Key& key, norv::Value& value) override {
    const std::string_view bytes = encoder_.encode(value);
    check(db_->Put(leveldb::WriteOptions(), key.asString(), leveldb::Slice(bytes.data(), bytes.size())), "Put");
  }
  void close() override {
    delete db_;
    db_ = nullptr;
  }
  void open(const fs::path& dir) override { openWith(leveldb::Options(), dir); }
  std::size_t readAll() override {
    std::size_t n = 0;
    std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
      // The key as the box's walk hands it out, then the record.
      const norv::Key key(std::string_view(it->key().data(), it->key().size()));
      n += decodedFields(it->value().data(), it->value().size());
    }
    check(it->status(), "Iterator");
    return n;
  }
  std::size_t get(const norv::Key& key) override {
    const leveldb::Status s = db_->Get(leveldb::ReadOptions(), key.asString(), &buffer_);
    if (s.IsNotFound()) return 0;
    check(s, "Get");
    return decodedFields(buffer_.data(), buffer_.size());
  }

 private:
  static void check(const leveldb::Status& s, const char* what) {
    if (!s.ok()) fail(std::string("LevelDB ") + what + ": " + s.ToString());
  }
  void openWith(const leveldb::Options& options, const fs::path& dir) {
    check(leveldb::DB::Open(options, dir.string(), &db_), "Open");
  }
  leveldb::DB* db_ = nullptr;
  Encoder encoder_;
  std::string buffer_;
};

// LMDB, one write transaction per put. Commits are not synced (MDB_NOSYNC),
// as the other two acknowledge a put once written; reads share one read
// transaction, begun with the open.
class LmdbEngine final : public Engine {
 public:
  static constexpr unsigned kFlags = MDB_NOSYNC;
  explicit LmdbEngine(std::size_t records) : mapSize_(std::max<std::size_t>(std::size_t{1} << 30, records * 8192)) {}
  ~LmdbEngine() override { close(); }
  void create(const fs::path& dir) override {
    openEnv(dir);
    MDB_txn* txn = nullptr;
    check(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
    check(mdb_dbi_open(txn, nullptr, 0, &dbi_), "mdb_dbi_open");
    check(mdb_txn_commit(txn), "mdb_txn_commit");
  }
  void put(const norv::Key& key, norv::Value& value) override {
    const std::string_view bytes = encoder_.encode(value);
    const std::string& k = key.asString();
    MDB_val mk{k.size(), const_cast<char*>(k.data())};
    MDB_val mv{bytes.size(), const_cast<char*>(bytes.data())};
    MDB_txn* txn = nullptr;
    check(mdb_txn_begin(env_, nullptr, 0, &txn), "mdb_txn_begin");
    const int rc = mdb_put(txn, dbi_, &mk, &mv, 0);
    if (rc != 0) mdb_txn_abort(txn);
    check(rc, "mdb_put");
    check(mdb_txn_commit(txn), "mdb_txn_commit");
  }
  void close() override {
    if (read_) mdb_txn_abort(read_);
    read_ = nullptr;
    if (env_) mdb_env_close(env_);
    env_ = nullptr;
  }
  void open(const fs::path& dir) override {
    openEnv(dir);
    check(mdb_txn_begin(env_, nullptr, MDB_RDONLY, &read_), "mdb_txn_begin");
    check(mdb_dbi_open(read_, nullptr, 0, &dbi_), "mdb_dbi_open");
  }
  std::size_t readAll() override {
    MDB_cursor* cursor = nullptr;
    check(mdb_cursor_open(read_, dbi_, &cursor), "mdb_cursor_open");
    std::size_t n = 0;
    MDB_val k, v;
    int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST);
    for (; rc == 0; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
      // The key as the box's walk hands it out, then the record.
      const norv::Key key(std::string_view(static_cast<const char*>(k.mv_data), k.mv_size));
      n += decodedFields(v.mv_data, v.mv_size);
    }
    mdb_cursor_close(cursor);
    if (rc != MDB_NOTFOUND) check(rc, "mdb_cursor_get");
    return n;
  }
  std::size_t get(const norv::Key& key) override {
    const std::string& k = key.asString();
    MDB_val mk{k.size(), const_cast<char*>(k.data())};
    MDB_val mv;
    const int rc = mdb_get(read_, dbi_, &mk, &mv);
    if (rc == MDB_NOTFOUND) return 0;
    check(rc, "mdb_get");
    return decodedFields(mv.mv_data, mv.mv_size);
  }
  std::size_t mapSize() const { return mapSize_; }

 private:
  static void check(int rc, const char* what) {
    if (rc != 0) fail(std::string("LMDB ") + what + ": " + mdb_strerror(rc));
  }
  void openEnv(const fs::path& dir) {
    check(mdb_env_create(&env_), "mdb_env_create");
    check(mdb_env_set_mapsize(env_, mapSize_), "mdb_env_set_mapsize");
    check(mdb_env_open(env_, dir.c_str(), kFlags, 0664), "mdb_env_open");
  }
  std::size_t mapSize_;
  MDB_env* env_ = nullptr;
  MDB_txn* read_ = nullptr;
  MDB_dbi dbi_ = 0;
  Encoder encoder_;
};

const char* const kEngines[] = {"box", "leveldb", "lmdb"};

std::unique_ptr<Engine> makeEngine(const std::string& name, int n) {
  if (name == "box") return std::make_unique<BoxEngine>(static_cast<std::size_t>(n));
  if (name == "leveldb") return std::make_unique<LevelDbEngine>();
  if (name == "lmdb") return std::make_unique<LmdbEngine>(static_cast<std::size_t>(n));
  fail("unknown engine " + name);
}

// A fresh process opens the store again and reads every record once. It
// prints the time of each, the peak resident size before the open, after it
// and after the walk, and how much the anonymous and the file-mapped
// resident sizes grew.
int reopenChild(const std::string& engineName, const fs::path& dir, int n) {
  auto engine = makeEngine(engineName, n);
  const long before = maxRssKiB();
  const long anonBefore = statusKiB("RssAnon"), fileBefore = statusKiB("RssFile");
  const auto t0 = Clock::now();
  engine->open(dir);
  const double open = secondsSince(t0);
  const long opened = maxRssKiB();
  const auto t1 = Clock::now();
  const std::size_t walked = engine->readAll();
  const double readAll = secondsSince(t1);
  const long read = maxRssKiB();
  std::printf("%.6f %.6f %ld %ld %ld %ld %ld %zu\n", open, readAll, before, opened, read,
              statusKiB("RssAnon") - anonBefore, statusKiB("RssFile") - fileBefore, walked);
  std::fflush(stdout);
  std::_Exit(0);  // the measurements are taken; skip the orderly close
}

void figure(const char* name, double value) { std::printf("%s %.6g\n", name, value); }

// One round of one engine in dir: its figures on stdout.
int runEngine(const std::string& engineName, const fs::path& dir, int n) {
  const auto records = bench::products(n, 1);
  const std::size_t expectedFields = static_cast<std::size_t>(n) * 11;

  if (engineName == "box") {
    std::printf(
        "# box store: one put per write operation, acknowledged once written (one write(2) a put), "
        "not synced; open = the registry, openBox and its replay\n");
  } else if (engineName == "leveldb") {
    std::printf(
        "# LevelDB: DB::Put per record with the default WriteOptions (sync=false), default Options "
        "(Snappy, 4 MiB write buffer, 8 MiB block cache); open = DB::Open, after which every key can be "
        "read (it replays the log into a table first)\n");
  } else {
    std::printf(
        "# LMDB: one write transaction per put (its one-put-per-write-operation mode), env flags "
        "MDB_NOSYNC (commits not synced), map size %zu MiB; open = mdb_env_open + the first read "
        "transaction + mdb_dbi_open; the reads share that read transaction\n",
        LmdbEngine(static_cast<std::size_t>(n)).mapSize() >> 20);
  }
  {
    norv::BinaryWriterImpl writer(adapters());
    std::size_t valueBytes = 0, frameBytes = 0;
    for (const auto& [k, v] : records) {
      writer.reset();
      writer.write(v);
      valueBytes += writer.size();
      writer.reset();
      frameBytes += writer.writeFrame(k, &v);
    }
    std::printf(
        "# records: %d; key 26 bytes, value %.1f bytes a record as the box encodes it "
        "(the box's whole frame: %.1f bytes)\n",
        n, static_cast<double>(valueBytes) / n, static_cast<double>(frameBytes) / n);
  }

  auto engine = makeEngine(engineName, n);
  {
    // The values the puts consume are copied before the clock starts.
    auto toPut = records;
    engine->create(dir);
    const auto t0 = Clock::now();
    const double c0 = cpuSeconds();
    for (auto& [k, v] : toPut) engine->put(k, v);
    engine->endPuts();
    const double wall = secondsSince(t0);
    const double cpu = cpuSeconds() - c0;
    const auto t1 = Clock::now();
    engine->close();
    figure("puts_per_s", n / wall);
    figure("puts_per_cpu_s", n / cpu);
    figure("close_after_puts_ms", secondsSince(t1) * 1000);
  }
  figure("disk_mb", static_cast<double>(diskBytes(dir)) / 1e6);

  // The first open after the writing session, in the process that wrote.
  {
    const auto t0 = Clock::now();
    const double c0 = cpuSeconds();
    engine->open(dir);
    const double open = secondsSince(t0);
    const double openCpu = cpuSeconds() - c0;
    const auto t1 = Clock::now();
    const std::size_t walked = engine->readAll();
    const double readAll = secondsSince(t1);
    if (walked != expectedFields) fail("the walk decoded " + std::to_string(walked) + " fields");
    figure("first_open_ms", open * 1000);
    figure("first_open_cpu_ms", openCpu * 1000);
    figure("first_read_all_ms", readAll * 1000);

    std::vector<norv::Key> keys;
    keys.reserve(records.size());
    for (const auto& r : records) keys.push_back(r.first);
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(7));
    const int rounds = 10;
    std::size_t found = 0;
    const auto t2 = Clock::now();
    for (int r = 0; r < rounds; ++r)
      for (const auto& k : keys) found += engine->get(k);
    const double gets = secondsSince(t2);
    if (found != expectedFields * rounds) fail("the gets decoded " + std::to_string(found) + " fields");
    figure("gets_per_s", rounds * keys.size() / gets);
    engine->close();
  }

  // Opened again, nothing written since, by a fresh process.
  {
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    const std::string cmd =
        "'" + exe + "' --reopen-child " + engineName + " '" + dir.string() + "' " + std::to_string(n);
    FILE* p = popen(cmd.c_str(), "r");
    double open = 0, readAll = 0;
    long before = 0, opened = 0, read = 0, anon = 0, file = 0;
    std::size_t walked = 0;
    if (!p || std::fscanf(p, "%lf %lf %ld %ld %ld %ld %ld %zu", &open, &readAll, &before, &opened, &read, &anon, &file,
                          &walked) != 8)
      fail("the reopening child failed");
    pclose(p);
    if (walked != expectedFields) fail("the reopening child decoded " + std::to_string(walked) + " fields");
    figure("reopen_ms", open * 1000);
    figure("reopen_read_all_ms", readAll * 1000);
    figure("reopen_read_all_total_ms", (open + readAll) * 1000);
    figure("memory_open_mib", (opened - before) / 1024.0);
    figure("memory_read_all_mib", (read - before) / 1024.0);
    figure("resident_anon_growth_mib", anon / 1024.0);
    figure("resident_file_growth_mib", file / 1024.0);
  }
  // What the opens left: LevelDB's first open turns its log into a table and
  // starts compactions; the box's saves an index of the records it checked.
  figure("disk_end_mb", static_cast<double>(diskBytes(dir)) / 1e6);
  return 0;
}

// --- Rounds and the table ---------------------------------------------------

struct Row {
  const char* key;
  const char* label;
  const char* format;
  bool higherIsBetter;
};

const Row kRows[] = {
    {"puts_per_s", "puts/s, one put per write operation", "%.0f", true},
    {"puts_per_cpu_s", "puts per CPU-second (all threads)", "%.0f", true},
    {"close_after_puts_ms", "close after the puts (ms)", "%.1f", false},
    {"first_open_ms", "first open after the puts, until every record can be read (ms)", "%.1f", false},
    {"first_open_cpu_ms", "CPU time of that open (ms)", "%.1f", false},
    {"first_read_all_ms", "every record read once after that open (ms)", "%.1f", false},
    {"gets_per_s", "point gets/s, random keys", "%.0f", true},
    {"reopen_ms", "open again in a fresh process (ms)", "%.1f", false},
    {"reopen_read_all_ms", "every record read once after that open (ms)", "%.1f", false},
    {"reopen_read_all_total_ms", "fresh process: open + every record read once (ms)", "%.1f", false},
    {"memory_open_mib", "memory added by the open (MiB of peak RSS)", "%.1f", false},
    {"memory_read_all_mib", "memory added by the open + reading all (MiB of peak RSS)", "%.1f", false},
    {"resident_anon_growth_mib", "resident after reading all: anonymous growth (MiB)", "%.1f", false},
    {"resident_file_growth_mib", "resident after reading all: file-mapped growth (MiB)", "%.1f", false},
    {"disk_mb", "size on disk after the puts (MB)", "%.1f", false},
    {"disk_end_mb", "size on disk at the end, after both opens (MB)", "%.1f", false},
};

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

int runRounds(int rounds, int n, fs::path base) {
  if (base.empty()) base = fs::temp_directory_path();
  fs::create_directories(base);
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  const std::string loadBefore = loadAverage();
  std::fprintf(stderr, "%d rounds of %d records; load average %s\n", rounds, n, loadBefore.c_str());

  std::map<std::string, std::map<std::string, std::vector<double>>> values;  // engine -> figure -> rounds
  std::vector<std::string> notes;  // what the rounds say of their setup, once each
  for (int r = 0; r < rounds; ++r) {
    for (const std::string engine : kEngines) {
      std::string tmpl = (base / ("bench_peers_" + engine + ".XXXXXX")).string();
      if (!mkdtemp(tmpl.data())) fail("mkdtemp in " + base.string());
      const fs::path dir = tmpl;
      const std::string cmd =
          "'" + exe + "' --engine " + engine + " --n " + std::to_string(n) + " --dir '" + dir.string() + "'";
      FILE* p = popen(cmd.c_str(), "r");
      if (!p) fail("cannot start " + cmd);
      char line[1024];
      while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (s.rfind("# ", 0) == 0) {
          const std::string note = s.substr(2);
          if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
          continue;
        }
        const auto space = s.find(' ');
        if (space != std::string::npos) values[engine][s.substr(0, space)].push_back(std::atof(s.c_str() + space + 1));
      }
      const int status = pclose(p);
      fs::remove_all(dir);
      if (status != 0) fail("round " + std::to_string(r + 1) + " of " + engine + " failed");
      std::fprintf(stderr, "round %d: %s done\n", r + 1, engine.c_str());
    }
  }
  const std::string loadAfter = loadAverage();

  std::printf("%d records, %d interleaved round%s (each engine's round a fresh process and directory); %s.\n\n", n,
              rounds, rounds == 1 ? "" : "s", rounds == 1 ? "its figures" : "medians");
  std::printf("| figure | box store | LevelDB | LMDB | box ÷ LevelDB | box ÷ LMDB | better |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---|\n");
  for (const Row& row : kRows) {
    const double box = median(values["box"][row.key]);
    const double ldb = median(values["leveldb"][row.key]);
    const double lmdb = median(values["lmdb"][row.key]);
    auto ratio = [&](double peer) { return peer > 0 ? fmt("%.2f×", box / peer) : std::string("–"); };
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.label, fmt(row.format, box).c_str(),
                fmt(row.format, ldb).c_str(), fmt(row.format, lmdb).c_str(), ratio(ldb).c_str(), ratio(lmdb).c_str(),
                row.higherIsBetter ? "higher" : "lower");
  }
  std::printf("\nThe ratios are the box store's figure divided by the peer's.\n");
  std::printf("Load average before: %s; after: %s; %ld cores.\n\n", loadBefore.c_str(), loadAfter.c_str(),
              sysconf(_SC_NPROCESSORS_ONLN));
  for (const auto& note : notes) std::printf("- %s\n", note.c_str());
  std::printf("\nEvery round, box store / LevelDB / LMDB:\n\n");
  for (const Row& row : kRows) {
    std::printf("- %s:", row.key);
    for (const std::string engine : kEngines) {
      std::printf(" %s", engine == "box" ? "" : "/");
      for (double v : values[engine][row.key]) std::printf(" %s", fmt(row.format, v).c_str());
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int n = 100000, rounds = 5;
  fs::path dir;
  std::string engine;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--reopen-child" && i + 3 < argc) return reopenChild(argv[i + 1], argv[i + 2], std::atoi(argv[i + 3]));
      if (a == "--n" && i + 1 < argc) n = std::atoi(argv[++i]);
      else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
      else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
      else if (a == "--engine" && i + 1 < argc) engine = argv[++i];
      else {
        std::fprintf(stderr,
                     "usage: bench_peers [--rounds R] [--n N] [--dir DIR]\n"
                     "       bench_peers --engine box|leveldb|lmdb [--n N] [--dir DIR]\n");
        return 2;
      }
    }
    if (n <= 0 || rounds <= 0) fail("--n and --rounds take a positive count");
    if (engine.empty()) return runRounds(rounds, n, dir);
    if (dir.empty()) fail("--engine needs --dir");
    makeEngine(engine, n);  // an unknown name fails before anything is made
    fs::create_directories(dir);
    if (!fs::is_empty(dir)) fail(dir.string() + " is not empty");
    return runEngine(engine, dir, n);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_peers: %s\n", e.what());
    return 1;
  }
}
