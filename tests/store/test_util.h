// Shared helpers of the box store tests: a temporary directory, an owner
// loop with a registry, and byte-level helpers for box files.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "store/binary_writer.h"
#include "store/fault_file_system.h"
#include "store/frame.h"
#include "store/norv.h"

namespace norv::test {

// A new empty directory under the system's temporary folder, removed with
// everything in it at the end. path() is UTF-8.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: try random names until create_directory makes a new one.
    std::random_device rd;
    for (int attempt = 0;; ++attempt) {
      const auto dir =
          std::filesystem::temp_directory_path() / ("norv-test-" + std::to_string(rd()) + std::to_string(rd()));
      std::error_code ec;
      if (std::filesystem::create_directory(dir, ec)) {
        const auto u8 = dir.u8string();
        path_.assign(u8.begin(), u8.end());
        break;
      }
      if (attempt > 100) std::abort();
    }
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "norv-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    path_ = buf.data();
#endif
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(std::u8string(path_.begin(), path_.end())), ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The adapters a box has by default.
inline const AdapterTable& adapters() {
  static const AdapterTable t = AdapterTable::withDefaults();
  return t;
}

// The encoded frame of one put (or a deletion when value is absent).
inline Bytes encodeFrame(const Key& key, const std::optional<Value>& value) {
  BinaryWriterImpl w(adapters());
  Frame f = value ? Frame::put(key, *value) : Frame::deletion(key);
  w.writeFrame(f);
  return w.toBytes();
}

// One typed value as a frame stores it: its type code, then its payload.
inline Bytes encodeValue(const Value& v) {
  BinaryWriterImpl w(adapters());
  w.write(v);
  return w.toBytes();
}

// A float64, little-endian, as the file stores numbers.
inline Bytes le64(double d) {
  Bytes b(8);
  const auto bits = std::bit_cast<std::uint64_t>(d);
  for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  return b;
}

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Captures the store's console lines while alive.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    setConsoleSink([this](const std::string& line) {
      std::lock_guard l(mu_);
      lines_.push_back(line);
    });
  }
  ~ConsoleCapture() { setConsoleSink(nullptr); }
  std::vector<std::string> lines() const {
    std::lock_guard l(mu_);
    return lines_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// An owner loop, a fault-injecting file system and a registry over a
// temporary directory.
struct Harness {
  TempDir dir;
  EventQueue loop;
  std::shared_ptr<FaultInjectingFileSystem> fs = std::make_shared<FaultInjectingFileSystem>();
  std::unique_ptr<NorvImpl> norv;

  Harness() {
    // Every store test checks that boxes are called from their owner only.
    setOwnerThreadChecks(true);
    reset();
  }
  ~Harness() { norv.reset(); }

  // A fresh registry over the same directory (as after a restart). The old
  // one's files and locks are released first.
  void reset() {
    norv.reset();
    loop.runPending();
    norv = std::make_unique<NorvImpl>(loop.poster(), fs);
    norv->init(dir.path());
  }

  template <class T>
  void wait(const Completion<T>& c) {
    loop.runUntil([&] { return c.isDone(); });
  }
  template <class T>
  std::exception_ptr errorOf(const Completion<T>& c) {
    wait(c);
    return c.error();
  }

  std::shared_ptr<Box> open(const std::string& name) {
    auto c = norv->openBox(name);
    wait(c);
    if (c.error()) std::rethrow_exception(c.error());
    return c.wait();
  }

  std::string boxFile(const std::string& lowerName) const { return dir.file(lowerName + ".norv"); }
};

inline std::string messageOf(std::exception_ptr e) {
  if (!e) return "";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  }
  return "unknown";
}

}  // namespace norv::test
