// Our side of the engine benchmark (bench/run_engine.sh): the same rows on the
// same workload file as engine_ref, the reference engine's side.
//
//   engine_bench WORKLOAD DIR
//
// Prints one "<row> <nanoseconds per operation>" line per row.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "store/engine/db.h"

namespace {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

// Repetitions; engine_ref uses the same.
constexpr int kSingleCommits = 200;
constexpr int kOpenCloseReps = 200;
constexpr int kScanReps = 20;
constexpr int kInsertReps = 5;
constexpr std::string_view kBucket = "sessions";

struct Workload {
  std::vector<std::string> keys, values;
  std::vector<std::pair<std::string, std::string>> ranges;
};

Workload load(const std::string& path) {
  std::ifstream in(path);
  std::size_t n = 0, m = 0;
  if (!(in >> n >> m)) throw pomly::Errorf(pomly::Code::kIo, "cannot read workload {}", path);
  in.ignore(1);
  Workload wl;
  std::string line;
  for (std::size_t i = 0; i < n + m && std::getline(in, line); ++i) {
    std::size_t tab = line.find('\t');
    std::string a = line.substr(0, tab), b = line.substr(tab + 1);
    if (i < n) {
      wl.keys.push_back(std::move(a));
      wl.values.push_back(std::move(b));
    } else {
      wl.ranges.emplace_back(std::move(a), std::move(b));
    }
  }
  if (wl.keys.size() != n || wl.ranges.size() != m) {
    throw pomly::Errorf(pomly::Code::kIo, "workload {} is short", path);
  }
  return wl;
}

pomly::engine::DB open(const std::string& path) {
  pomly::engine::Options options;
  options.timeout = std::chrono::seconds(1);
  return pomly::engine::DB::Open(path, options);
}

Nanos median(std::vector<Nanos> ds) {
  std::sort(ds.begin(), ds.end());
  return ds[ds.size() / 2];
}

void report(std::string_view row, Nanos per_op) {
  std::cout << row << ' ' << per_op.count() << std::endl;
}

Nanos insertAll(const std::string& path, const Workload& wl) {
  std::filesystem::remove(path);
  pomly::engine::DB db = open(path);
  auto start = Clock::now();
  db.Update([&](pomly::engine::Tx& tx) {
    pomly::engine::Bucket b = tx.CreateBucketIfNotExists(kBucket);
    for (std::size_t i = 0; i < wl.keys.size(); ++i) b.Put(wl.keys[i], wl.values[i]);
  });
  return Clock::now() - start;
}

void run(const std::string& workload_path, const std::string& dir) {
  const Workload wl = load(workload_path);
  const std::string path = (std::filesystem::path(dir) / "ours.db").string();

  std::vector<Nanos> inserts;
  for (int r = 0; r < kInsertReps; ++r) inserts.push_back(insertAll(path, wl));
  report("insert_50k", median(inserts));

  {
    pomly::engine::DB db = open(path);
    auto start = Clock::now();
    for (int i = 0; i < kSingleCommits; ++i) {
      std::string key = fmt::format("{}#{:03d}", wl.keys.back(), i);
      db.Update([&](pomly::engine::Tx& tx) { tx.Bucket(kBucket)->Put(key, wl.values[i]); });
    }
    report("single_commit", (Clock::now() - start) / kSingleCommits);
  }

  std::vector<Nanos> opens;
  for (int i = 0; i < kOpenCloseReps; ++i) {
    auto start = Clock::now();
    pomly::engine::DB db = open(path);
    db.Close();
    opens.push_back(Clock::now() - start);
  }
  report("open_close", median(opens));

  pomly::engine::DB db = open(path);
  std::size_t total = 0;
  std::vector<Nanos> scans;
  for (int r = 0; r < kScanReps; ++r) {
    auto start = Clock::now();
    db.View([&](pomly::engine::Tx& tx) {
      pomly::engine::Cursor c = tx.Bucket(kBucket)->Cursor();
      for (auto e = c.First(); e; e = c.Next()) total += e->key.size() + e->value.size();
    });
    scans.push_back(Clock::now() - start);
  }
  report("full_scan", median(scans));

  std::size_t found = 0;
  auto start = Clock::now();
  db.View([&](pomly::engine::Tx& tx) {
    pomly::engine::Bucket b = *tx.Bucket(kBucket);
    for (const auto& [from, to] : wl.ranges) {
      pomly::engine::Cursor c = b.Cursor();
      for (auto e = c.Seek(from); e && e->key <= to; e = c.Next()) found += e->value.size();
    }
  });
  report("range_7d", (Clock::now() - start) / static_cast<int>(wl.ranges.size()));
  std::cerr << "engine_bench: scanned " << total << " bytes, ranges returned " << found
            << " bytes\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: engine_bench WORKLOAD DIR\n";
    return 2;
  }
  try {
    run(argv[1], argv[2]);
  } catch (const pomly::Error& e) {
    std::cerr << "engine_bench: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
