// Our side of the engine benchmark (bench/run_engine.sh): the same rows on the
// same workload file as engine_ref, the reference engine's side.
//
//   engine_bench WORKLOAD DIR insert|commit|read
//
// Each phase is a run of its own, so that the caller can flush the disk
// between them; "insert" leaves the 50k file the other two use. Prints one
// "<row> <nanoseconds per operation>" line per row.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "store/engine/db.h"
#include "store/engine/file.h"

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

// The least a durable commit must do: write its pages and make them durable,
// then write its meta and make that durable. Two 4 KiB writes, each followed
// by fdatasync, through the engine's own file layer, on already written blocks.
class FsyncFloor {
 public:
  explicit FsyncFloor(const std::string& dir)
      : file_(pomly::engine::OpenPosixFile((std::filesystem::path(dir) / "floor.bin").string(),
                                           false, 0600)),
        page_(4096, std::byte{0xA5}) {
    for (std::uint64_t p = 0; p < kPages; ++p) file_->WriteAt(page_, p * page_.size());
    file_->Sync();
  }

  Nanos Round(int i) {
    auto start = Clock::now();
    file_->WriteAt(page_, (i % (kPages - 2) + 2) * page_.size());
    file_->Sync();
    file_->WriteAt(page_, (i % 2) * page_.size());
    file_->Sync();
    return Clock::now() - start;
  }

 private:
  static constexpr std::uint64_t kPages = 64;
  std::unique_ptr<pomly::engine::File> file_;
  std::vector<std::byte> page_;
};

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

// Phase "insert": leaves the 50k file for the other phases.
void insertPhase(const Workload& wl, const std::string& path) {
  std::vector<Nanos> inserts;
  for (int r = 0; r < kInsertReps; ++r) inserts.push_back(insertAll(path, wl));
  report("insert_50k", median(inserts));
}

void commitPhase(const Workload& wl, const std::string& path, const std::string& dir) {
  {
    // Each commit is paired with one round of the floor, run just before it,
    // so both see the same disk (fdatasync times drift with other I/O).
    FsyncFloor floor(dir);
    pomly::engine::DB db = open(path);
    std::vector<Nanos> commits, floors;
    for (int i = 0; i < kSingleCommits; ++i) {
      floors.push_back(floor.Round(i));
      std::string key = fmt::format("{}#{:03d}", wl.keys.back(), i);
      auto start = Clock::now();
      db.Update([&](pomly::engine::Tx& tx) { tx.Bucket(kBucket)->Put(key, wl.values[i]); });
      commits.push_back(Clock::now() - start);
    }
    report("single_commit", median(commits));
    report("fsync_floor", median(floors));
  }
}

void readPhase(const Workload& wl, const std::string& path) {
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
  const std::string phase = argc == 4 ? argv[3] : "";
  if (phase != "insert" && phase != "commit" && phase != "read") {
    std::cerr << "usage: engine_bench WORKLOAD DIR insert|commit|read\n";
    return 2;
  }
  try {
    const Workload wl = load(argv[1]);
    const std::string path = (std::filesystem::path(argv[2]) / "ours.db").string();
    if (phase == "insert") insertPhase(wl, path);
    if (phase == "commit") commitPhase(wl, path, argv[2]);
    if (phase == "read") readPhase(wl, path);
  } catch (const pomly::Error& e) {
    std::cerr << "engine_bench: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
