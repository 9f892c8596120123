// Measures a backup of the generated shop taken while the till goes on
// saving sales, and a restore of it:
//   backup                 backupOpenBoxes of the seven open boxes, from the
//                          call to its completion on the owner thread
//   longest till pause     the longest the owner thread was busy at once
//                          while it saved a sale every 5 ms (bills, products
//                          and main box writes, then their flushes)
//   longest sale save      the longest from a sale's writes to its flushes'
//                          completion (the box's worker copies the box file
//                          in one go, so a sale saved then waits for it)
//   verify                 verifyBackup of the backup folder
//   restore                restoreClosedBoxes: check, keep the current data
//                          as a backup, stage, switch over
//
// Usage: bench_backup [--dir DIR]
//   Without --dir the shop is generated (by bench_core --generate-only) into
//   a folder under the system temp folder that later runs reuse.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/dbs.h"
#include "generated_shop.h"
#include "store/backup.h"
#include "store/file_system.h"
#include "store/norv.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

double msSince(Steady::time_point t0) { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); }

// Processor time of the whole process (all threads), in ms: on a loaded
// machine the wall times swing with the load, this much less.
double cpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

template <class T>
T await(norv::EventQueue& q, const norv::Completion<T>& c) {
  q.runUntil([&] { return c.isDone(); });
  return c.wait();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  fs::path dir = fs::temp_directory_path() / "tillvane-bench-shop";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--dir DIR]\n", argv[0]);
      return 2;
    }
  }
  fs::create_directories(dir);
  if (!bench::ensureShop(BENCH_CORE, dir, 100'000, 250'000)) return 1;
  const fs::path backups = fs::temp_directory_path() / "tillvane-bench-backups";
  fs::remove_all(backups);
  fs::create_directories(backups);
  auto files = norv::FileSystem::real();

  std::string folder;
  {
    norv::EventQueue queue;
    norv::NorvImpl norv(queue.poster());
    norv.init(dir.string());
    const Boxes boxes = await(queue, openAllBoxes(norv));
    std::vector<std::shared_ptr<norv::Box>> all;
    for (const char* name : {"bMain", "bProducts", "bOrders", "bCategories", "bBills", "bCustomers", "bReports"})
      if (norv.isBoxOpen(name)) all.push_back(norv.box(name));
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".norv") bytes += e.file_size();
    std::printf("shop: %zu products, %zu bills, %.1f MB of box files in %s\n", boxes.products->length(),
                boxes.bills->length(), bytes / 1e6, dir.string().c_str());

    const auto t0 = Steady::now();
    const double c0 = cpuMs();
    auto made = norv::backupOpenBoxes(all, files, norv::BackupOptions{backups.string(), "bench", std::time(nullptr)});
    double longestPause = 0, longestSave = 0;
    int sales = 0;
    while (!made.isDone()) {
      const auto busy = Steady::now();
      norv::Map bill;
      bill.set(norv::Value("id"), norv::Value("bench-sale-" + std::to_string(sales)));
      bill.set(norv::Value("total"), norv::Value(12.5));
      boxes.bills->put("bench-sale-" + std::to_string(sales), norv::Value(std::move(bill)));
      boxes.products->put("bench-stock", norv::Value(static_cast<std::int64_t>(sales)));
      boxes.main->put("bench-billNo", norv::Value(static_cast<std::int64_t>(sales)));
      const auto saved = Steady::now();
      for (const auto& b : {boxes.bills, boxes.products, boxes.main}) {
        b->flush().then([saved, &longestSave] { longestSave = std::max(longestSave, msSince(saved)); });
      }
      ++sales;
      queue.runPending();
      longestPause = std::max(longestPause, msSince(busy));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double backupMs = msSince(t0);
    const double backupCpu = cpuMs() - c0;
    folder = made.wait();
    for (const auto& b : all) await(queue, b->flush());
    queue.runPending();
    std::printf("backup: %.0f ms  (goal 3000 ms), processor %.0f ms, into %s\n", backupMs, backupCpu, folder.c_str());
    std::printf("longest till pause during it: %.2f ms over %d sales  (goal 16 ms)\n", longestPause, sales);
    std::printf("longest sale save during it: %.0f ms\n", longestSave);
    for (const auto& b : all) await(queue, b->close());
  }

  auto t1 = Steady::now();
  double c1 = cpuMs();
  const norv::BackupManifest m = norv::verifyBackup(*files, folder);
  std::printf("verify: %.0f ms, processor %.0f ms (%zu files)\n", msSince(t1), cpuMs() - c1, m.files.size());
  t1 = Steady::now();
  c1 = cpuMs();
  const std::string kept = norv::restoreClosedBoxes(*files, folder, dir.string(),
                                                    norv::BackupOptions{backups.string(), "bench", std::time(nullptr)});
  std::printf("restore: %.0f ms  (goal 5000 ms), processor %.0f ms, the current data kept in %s\n", msSince(t1),
              cpuMs() - c1, kept.c_str());
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_directory() && e.path().filename().string().rfind("Tillvane data before restore", 0) == 0)
      fs::remove_all(e.path());
  fs::remove_all(backups);
  return 0;
}
