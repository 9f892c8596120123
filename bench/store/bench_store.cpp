// Measures the box store on product-like records and prints each figure
// beside its target:
//   puts/s             one put per write operation, completions awaited at the end
//   allocations/put    operator new calls of the whole process (all threads)
//                      during the puts, the record's own copy included
//   write(2) per put   counted by the kernel (/proc/self/io, syscw)
//   open + replay      of the box the puts wrote (file in the page cache)
//   put + flush()      a record put and the durability barrier, median and p99
//   point gets/s       Box::find and Box::get (each decodes the record), random keys
//   compaction         of a box whose file is half dead frames
//   peak memory        ru_maxrss of a fresh process that opens the box, against
//                      the live data (the compacted file's size)
//
// Usage: bench_store [--n N] [--dir DIR] [--only PHASES]
//   N defaults to 100000; DIR to a new directory under the system temp
//   folder, removed at the end. PHASES is a comma-separated subset of
//   barrier,open,gets,compaction,memory (the puts always run: they write the
//   box the other phases use), for profiling one phase, e.g.
//   perf record -e cpu-clock -g ./build/bench/store/bench_store --only gets
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "product_records.h"
#include "store/fault_file_system.h"
#include "store/norv.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every operator new of the process is counted.
namespace {
std::atomic<unsigned long long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double cpuSeconds() { return bench::processCpuMs() * 1e-3; }
double threadCpuSeconds() { return bench::threadCpuMs() * 1e-3; }

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one.empty() ? "unknown" : one + " (1 min), " + five + " (5 min)";
}

// Write-like system calls made by this process so far (all threads), or -1
// where the kernel does not tell.
long long writeSyscalls() {
  std::ifstream in("/proc/self/io");
  std::string name;
  long long v;
  while (in >> name >> v)
    if (name == "syscw:") return v;
  return -1;
}

long maxRssKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

long currentRssKiB() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One owner loop and registry; waits drain the loop.
struct Store {
  norv::EventQueue queue;
  norv::NorvImpl registry;
  explicit Store(const fs::path& dir, std::shared_ptr<norv::FileSystem> files = nullptr)
      : registry(queue.poster(), std::move(files)) {
    registry.init(dir.string());
  }

  std::shared_ptr<norv::Box> open(const std::string& name) {
    auto c = registry.openBox(name);
    queue.runUntil([&] { return c.isDone(); });
    return c.wait();
  }
  void await(const norv::Completion<>& c) {
    queue.runUntil([&] { return c.isDone(); });
    c.wait();
  }
};

// Puts every record with one put per write operation, moving the values out
// of records (the caller frees what is left, outside any timing); returns the
// seconds until the last completion.
double putAll(Store& s, norv::Box& box, std::vector<std::pair<norv::Key, norv::Value>>& records, double* callSeconds) {
  std::vector<norv::Completion<>> done;
  done.reserve(records.size());
  const auto t0 = Clock::now();
  for (auto& [k, v] : records) done.push_back(box.put(k, std::move(v)));
  if (callSeconds) *callSeconds = secondsSince(t0);
  for (auto& c : done) s.await(c);
  return secondsSince(t0);
}

void line(const char* what, const std::string& figure, const std::string& target, bool met) {
  std::printf("%-34s %-28s target %-18s %s\n", what, figure.c_str(), target.c_str(), met ? "met" : "MISSED");
}

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

int memoryChild(const std::string& dir, const std::string& name) {
  const long before = maxRssKiB();
  Store s(dir);
  auto box = s.open(name);
  const long peak = maxRssKiB();
  const long now = currentRssKiB();
  std::printf("%ld %ld %ld %zu\n", before, peak, now, box->length());
  std::fflush(stdout);
  std::_Exit(0);  // the measurement is taken; skip the orderly close
}

}  // namespace

int main(int argc, char** argv) {
  int n = 100000;
  fs::path dir;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--memory-child" && i + 2 < argc) return memoryChild(argv[i + 1], argv[i + 2]);
    if (a == "--n" && i + 1 < argc) n = std::atoi(argv[++i]);
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--only" && i + 1 < argc) only = "," + std::string(argv[++i]) + ",";
    else {
      std::fprintf(stderr, "usage: bench_store [--n N] [--dir DIR] [--only PHASES]\n");
      return 2;
    }
  }
  auto want = [&only](const char* phase) {
    return only.empty() || only.find("," + std::string(phase) + ",") != std::string::npos;
  };
  const bool ownDir = dir.empty();
  if (ownDir) {
    std::string tmpl = (fs::temp_directory_path() / "bench_store.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      return 2;
    }
    dir = tmpl;
  }
  fs::create_directories(dir);

  const auto records = bench::products(n, 1);
  std::printf("box store benchmark: %d product-like map records (11 fields), dir %s\n", n, dir.c_str());
  std::printf("load average before the run: %s on %ld cores\n", loadAverage().c_str(), sysconf(_SC_NPROCESSORS_ONLN));

  // Puts.
  double putSeconds = 0, callSeconds = 0, putCpu = 0, ownerCpu = 0;
  long long syscalls = -1;
  unsigned long long allocations = 0;
  std::uint64_t appends = 0;
  std::uintmax_t fileBytes = 0;
  {
    // The counting wrapper of the file-system seam counts the appends the
    // engine makes; the kernel counts the write(2) calls that reach it.
    auto counting = std::make_shared<norv::FaultInjectingFileSystem>();
    Store s(dir, counting);
    auto box = s.open("bbench");
    const auto a0 = counting->count(norv::FaultInjectingFileSystem::Op::Append);
    // The copy that the puts consume is made before any clock starts.
    auto toPut = records;
    const long long w0 = writeSyscalls();
    const unsigned long long n0 = gAllocations.load();
    const double c0 = cpuSeconds();
    const double t0 = threadCpuSeconds();
    putSeconds = putAll(s, *box, toPut, &callSeconds);
    putCpu = cpuSeconds() - c0;
    ownerCpu = threadCpuSeconds() - t0;
    allocations = gAllocations.load() - n0;
    const long long w1 = writeSyscalls();
    appends = counting->count(norv::FaultInjectingFileSystem::Op::Append) - a0;
    if (w0 >= 0 && w1 >= 0) syscalls = w1 - w0;
    s.await(box->close());
    fileBytes = fs::file_size(dir / "bbench.norv");
  }
  std::printf("box file: %ju bytes, %.1f bytes a frame\n\n", fileBytes, static_cast<double>(fileBytes) / n);
  const double putsPerSecond = n / putSeconds;
  line("puts/s (completions awaited)", fmt("%.0f", putsPerSecond), ">= 200000", putsPerSecond >= 200000);
  std::printf("%-34s %.2f us a put call on the owner thread; %.0f puts per CPU-second (all threads)\n", "",
              1e6 * callSeconds / n, n / putCpu);
  std::printf("%-34s CPU a put: %.2f us on the owner thread (call and completion), %.2f us on the others\n", "",
              1e6 * ownerCpu / n, 1e6 * (putCpu - ownerCpu) / n);
  std::printf("%-34s %.2f operator new calls a put, all threads (the record's own copy is one)\n",
              "allocations per put", static_cast<double>(allocations) / n);
  line("appends per put (file seam)", fmt("%.3f", static_cast<double>(appends) / n), "exactly 1",
       appends == static_cast<std::uint64_t>(n));
  if (syscalls >= 0)
    line("write(2) calls per put (kernel)", fmt("%.3f", static_cast<double>(syscalls) / n), "exactly 1", syscalls == n);
  else std::printf("write(2) calls per put: not measurable here (no /proc/self/io)\n");

  // A record put followed by the durability barrier, as the till saves a
  // bill: the time until flush() completes. It depends on the disk.
  if (want("barrier")) {
    Store s(dir);
    auto box = s.open("bbarrier");
    std::vector<double> latency;
    const int rounds = std::min(n, 200);
    for (int i = 0; i < rounds; ++i) {
      const auto t0 = Clock::now();
      box->put(records[static_cast<std::size_t>(i)].first, records[static_cast<std::size_t>(i)].second);
      s.await(box->flush());
      latency.push_back(secondsSince(t0));
    }
    std::sort(latency.begin(), latency.end());
    if (!latency.empty()) {
      const double median = latency[latency.size() / 2];
      const double p99 = latency[std::min(latency.size() - 1, latency.size() * 99 / 100)];
      line("put + flush() (a saved bill)", fmt("median %.2f ms", median * 1000) + fmt(", p99 %.2f ms", p99 * 1000),
           "(no target)", true);
    }
    s.await(box->close());
  }

  // Open and replay.
  if (want("open")) {
    std::vector<double> opens, openCpu;
    for (int r = 0; r < 5; ++r) {
      Store s(dir);
      const auto t0 = Clock::now();
      const double c0 = cpuSeconds();
      auto box = s.open("bbench");
      opens.push_back(secondsSince(t0));
      openCpu.push_back(cpuSeconds() - c0);
      if (box->length() != static_cast<std::size_t>(n)) {
        std::fprintf(stderr, "replay gave %zu entries, expected %d\n", box->length(), n);
        return 1;
      }
      s.await(box->close());
    }
    std::sort(opens.begin(), opens.end());
    std::sort(openCpu.begin(), openCpu.end());
    line("open + replay (median of 5)", fmt("%.1f ms", opens[2] * 1000), "<= 140 ms", opens[2] <= 0.140);
    std::printf("%-34s min %.1f ms, max %.1f ms (file in the page cache); median CPU time %.1f ms\n", "",
                opens.front() * 1000, opens.back() * 1000, openCpu[2] * 1000);
  }

  // Point gets.
  if (want("gets")) {
    Store s(dir);
    auto box = s.open("bbench");
    std::vector<norv::Key> keys;
    keys.reserve(records.size());
    for (const auto& r : records) keys.push_back(r.first);
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(7));
    const int rounds = 10;
    std::size_t sink = 0;
    const unsigned long long a0 = gAllocations.load();
    auto t0 = Clock::now();
    const double c0 = cpuSeconds();
    for (int r = 0; r < rounds; ++r)
      for (const auto& k : keys) {
        const auto v = box->find(k);
        sink += v ? v->as<norv::Map>().size() : 0;
      }
    const double findSeconds = secondsSince(t0);
    const double findCpu = cpuSeconds() - c0;
    const unsigned long long findAllocations = gAllocations.load() - a0;
    t0 = Clock::now();
    for (const auto& k : keys) {
      const norv::Value v = box->get(k);
      sink += v.as<norv::Map>().size();
    }
    const double getSeconds = secondsSince(t0);
    if (sink != static_cast<std::size_t>(n) * 11 * (rounds + 1)) {
      std::fprintf(stderr, "gets found %zu fields\n", sink);
      return 1;
    }
    const double findsPerSecond = rounds * keys.size() / findSeconds;
    line("point gets/s (find, decoded)", fmt("%.0f", findsPerSecond), ">= 1000000", findsPerSecond >= 1e6);
    std::printf("%-34s %.0f finds per CPU-second; %.0f gets/s with get() copying the record\n", "",
                rounds * keys.size() / findCpu, keys.size() / getSeconds);
    std::printf("%-34s %.2f operator new calls a find (the map's entries and its longer texts)\n", "",
                static_cast<double>(findAllocations) / (rounds * keys.size()));
    s.await(box->close());
  }

  // Compaction of a file whose frames are half dead: the records once and
  // then again with new values, the two files laid end to end.
  if (want("compaction")) {
    {
      Store s(dir);
      auto box = s.open("bbench2");
      auto second = bench::products(n, 2);
      putAll(s, *box, second, nullptr);
      s.await(box->close());
    }
    {
      std::ofstream half(dir / "bhalf.norv", std::ios::binary);
      for (const char* f : {"bbench.norv", "bbench2.norv"}) {
        std::ifstream in(dir / f, std::ios::binary);
        half << in.rdbuf();
      }
    }
    const auto halfBytes = fs::file_size(dir / "bhalf.norv");
    Store s(dir);
    auto t0 = Clock::now();
    auto box = s.open("bhalf");
    const double openSeconds = secondsSince(t0);
    t0 = Clock::now();
    s.await(box->compact());
    const double compactSeconds = secondsSince(t0);
    const auto after = fs::file_size(dir / "bhalf.norv");
    line("compaction, half dead", fmt("%.1f ms", compactSeconds * 1000), "(no target)", true);
    std::printf("%-34s %d live of %d frames, %ju -> %ju bytes; replay of it %.1f ms\n", "", n, 2 * n, halfBytes, after,
                openSeconds * 1000);
    if (box->length() != static_cast<std::size_t>(n) || after != fs::file_size(dir / "bbench2.norv")) {
      std::fprintf(stderr, "compaction left %zu entries and %ju bytes\n", box->length(), after);
      return 1;
    }
    s.await(box->close());
  }

  // Peak memory of a fresh process that opens the box (live data: the box
  // file holds only live frames).
  if (want("memory")) {
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    const std::string childCmd = "'" + exe + "' --memory-child '" + dir.string() + "' bbench";
    FILE* p = popen(childCmd.c_str(), "r");
    long before = 0, peak = 0, now = 0;
    std::size_t entries = 0;
    if (!p || std::fscanf(p, "%ld %ld %ld %zu", &before, &peak, &now, &entries) != 4) {
      std::fprintf(stderr, "memory child failed\n");
      return 1;
    }
    pclose(p);
    const double live = static_cast<double>(fileBytes);
    const double grown = (peak - before) * 1024.0;
    line("peak memory / live data", fmt("%.2fx", grown / live), "<= 1.3x", grown <= 1.3 * live);
    std::printf("%-34s live data %.1f MiB (%zu entries); the open grew the peak by %.1f MiB\n", "", live / 1048576,
                entries, grown / 1048576);
    std::printf("%-34s process peak %.1f MiB (%.1f MiB before the open), %.1f MiB resident after it\n", "",
                peak / 1024.0, before / 1024.0, now / 1024.0);
  }

  if (ownDir) fs::remove_all(dir);
  return 0;
}
