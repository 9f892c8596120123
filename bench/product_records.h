// The product-like records the store benchmarks write: string-keyed maps of
// 11 fields under a 26-character id, about 300 bytes encoded (about 340 bytes
// a frame). bench_store and bench_peers use the same ones.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "store/value.h"

namespace bench {

inline std::string ulid(std::mt19937_64& rng) {
  static const char* const kAlphabet = "0123456789abcdefghjkmnpqrstvwxyz";
  std::string s(26, '0');
  for (char& c : s) c = kAlphabet[rng() % 32];
  return s;
}

// A product record as the catalogue stores it: a string-keyed map under its
// id, about 300 bytes encoded.
inline norv::Value product(std::mt19937_64& rng, const std::string& id, int i, int version) {
  static const char* const kNames[] = {"Fresh Milk Full Fat",   "Basmati Rice Premium", "Arabic Bread Large",
                                       "Sunflower Oil",         "Labneh Spread",        "Dates Khalas Box",
                                       "Orange Juice No Sugar", "Chicken Breast Fillet"};
  static const char* const kUnits[] = {"pcs", "kg", "ltr", "box"};
  norv::Map m;
  m.set("id", id);
  m.set("name", std::string(kNames[rng() % 8]) + " " + std::to_string(100 + rng() % 900) + "g");
  m.set("barcode", std::to_string(6290000000000ULL + static_cast<unsigned long long>(i) * 7));
  m.set("price", static_cast<double>(rng() % 10000) / 100.0 + version);
  m.set("cost", static_cast<double>(rng() % 8000) / 100.0);
  m.set("quantity", static_cast<double>(rng() % 500));
  m.set("unit", kUnits[rng() % 4]);
  m.set("categoryId", ulid(rng));
  m.set("usageCount", static_cast<std::int64_t>(rng() % 1000));
  m.set("createdAt", static_cast<std::int64_t>(1700000000000 + i * 1000LL));
  m.set("updatedAt", static_cast<std::int64_t>(1700000000000 + i * 1000LL + version));
  return norv::Value(std::move(m));
}

// n records; every version has the same ids with other field values.
inline std::vector<std::pair<norv::Key, norv::Value>> products(int n, int version) {
  std::mt19937_64 idRng(42);
  std::mt19937_64 rng(1000 + version);
  std::vector<std::pair<norv::Key, norv::Value>> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    std::string id = ulid(idRng);
    norv::Value v = product(rng, id, i, version);
    out.emplace_back(norv::Key(std::move(id)), std::move(v));
  }
  return out;
}

}  // namespace bench
