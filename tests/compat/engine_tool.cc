// engine_tool runs our engine on database files for the compatibility and
// crash tests. It takes the same subcommands as the reference engine's driver
// (refdriver) and prints the same dump format, so the tests can run any step
// with either engine.
//
//   engine_tool write [-pagesize N] [-trim] FILE SCRIPT...
//                                                   apply workload scripts; -trim cuts
//                                                   the file to its high-water mark
//   engine_tool dump FILE                           every bucket and entry
//   engine_tool check FILE                          our own consistency walk
//   engine_tool hold FILE SECONDS                   lock the file, print "locked", wait
//   engine_tool open FILE TIMEOUT_MS                try to open; print "ok" or the error
//   engine_tool crash FILE                          commit for ever, printing each
//                                                   acknowledged commit's number
//   engine_tool crashverify FILE MIN MAX            the file holds the crash workload's
//                                                   state after a commit in [MIN, MAX]
//                                                   and prints "ok <commit>"
//
// Exit status: 0 on success, 1 on failure, 2 for a bad command line, 3 when the
// file lock was not obtained in time.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "internal/errors/error.h"
#include "store/engine/db.h"
#include "tests/compat/workload.h"

namespace pomly::compat {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimeout = 3;

struct UsageError {
  std::string text;
};

std::uint64_t parseNumber(const std::string& text) {
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw UsageError{fmt::format("bad number {:?}", text)};
  }
  return n;
}

engine::DB openDB(const std::string& path, std::chrono::milliseconds timeout,
                  std::uint32_t page_size = 0) {
  engine::Options options;
  options.timeout = timeout;
  options.page_size = page_size;
  return engine::DB::Open(path, options);
}

constexpr std::chrono::milliseconds kToolTimeout{5000};

int writeCmd(std::vector<std::string> args) {
  std::uint32_t page_size = 0;
  bool trim = false;
  for (;;) {
    if (args.size() >= 2 && args[0] == "-pagesize") {
      page_size = static_cast<std::uint32_t>(parseNumber(args[1]));
      args.erase(args.begin(), args.begin() + 2);
    } else if (!args.empty() && args[0] == "-trim") {
      trim = true;
      args.erase(args.begin());
    } else {
      break;
    }
  }
  if (args.size() < 2) throw UsageError{"write [-pagesize N] [-trim] FILE SCRIPT..."};
  engine::DB db = openDB(args[0], kToolTimeout, page_size);
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::ifstream in(args[i]);
    if (!in) throw Errorf(Code::kIo, "cannot read {}", args[i]);
    RunScript(db, in, args[i]);
  }
  const engine::Stats stats = db.Stats();
  db.Close();
  // The pages past the high-water mark are zeros the mapping added; small
  // fuzzing seeds leave them out. Opening reads the first 4,096 bytes to find
  // the page size, so a file keeps at least those.
  if (trim) {
    std::filesystem::resize_file(args[0],
                                 std::max<std::uint64_t>(stats.high_water * stats.page_size, 4096));
  }
  return 0;
}

int dumpCmd(const std::string& path) {
  engine::DB db = openDB(path, kToolTimeout);
  db.View([](engine::Tx& tx) { Dump(tx, std::cout); });
  std::cout.flush();
  db.Close();
  return 0;
}

int checkCmd(const std::string& path) {
  engine::DB db = openDB(path, kToolTimeout);
  db.View([](engine::Tx& tx) { tx.Check(); });
  db.Close();
  std::cout << "ok\n";
  return 0;
}

int holdCmd(const std::string& path, const std::string& seconds) {
  engine::DB db = openDB(path, kToolTimeout);
  std::cout << "locked" << std::endl;
  std::this_thread::sleep_for(std::chrono::seconds(parseNumber(seconds)));
  db.Close();
  return 0;
}

int openCmd(const std::string& path, const std::string& timeout_ms) {
  try {
    engine::DB db = openDB(path, std::chrono::milliseconds(parseNumber(timeout_ms)));
    db.Close();
  } catch (const Error& e) {
    std::cout << e.what() << '\n';
    return IsCode(e, Code::kTimeout) ? kExitTimeout : kExitFailed;
  }
  std::cout << "ok\n";
  return 0;
}

// The crash workload. Commit n sets crash/counter to n and crash/inline/last
// to n, puts batch n into crash/batches and deletes batch n-5, so the file
// after commit c holds exactly batches max(1, c-4)..c. Some batches carry a
// value larger than a page.
constexpr std::uint64_t kBatchesKept = 5;

std::vector<std::string> batchKeys(std::uint64_t n) {
  std::vector<std::string> keys;
  for (std::uint64_t i = 0; i < n % 7 + 1; ++i) keys.push_back(fmt::format("n{:08d}-{:02d}", n, i));
  return keys;
}

std::size_t batchValueSize(std::uint64_t n, std::size_t i) {
  return (n * 37 + i * 101) % 1500 + (i == 0 && n % 10 == 0 ? 6000 : 0);
}

std::uint64_t storedCounter(engine::Tx& tx) {
  auto crash = tx.Bucket("crash");
  if (!crash) return 0;
  auto v = crash->Get("counter");
  if (!v) throw Error("crash bucket without counter", Code::kCorrupt);
  std::string text(*v);
  return parseNumber(text);
}

void crashCommit(engine::Tx& tx, std::uint64_t n) {
  engine::Bucket crash = tx.CreateBucketIfNotExists("crash");
  crash.Put("counter", std::to_string(n));
  crash.CreateBucketIfNotExists("inline").Put("last", std::to_string(n));
  engine::Bucket batches = crash.CreateBucketIfNotExists("batches");
  std::vector<std::string> keys = batchKeys(n);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    batches.Put(keys[i], GenValue(keys[i], batchValueSize(n, i)));
  }
  if (n > kBatchesKept) {
    for (const std::string& key : batchKeys(n - kBatchesKept)) batches.Delete(key);
  }
}

[[noreturn]] int crashCmd(const std::string& path) {
  engine::DB db = openDB(path, kToolTimeout);
  std::uint64_t n = 0;
  db.View([&](engine::Tx& tx) { n = storedCounter(tx); });
  for (;;) {
    ++n;
    db.Update([&](engine::Tx& tx) { crashCommit(tx, n); });
    // Acknowledge only after Update returned: the commit is durable now.
    std::cout << n << std::endl;
  }
}

int crashVerifyCmd(const std::string& path, const std::string& min_text,
                   const std::string& max_text) {
  const std::uint64_t min = parseNumber(min_text), max = parseNumber(max_text);
  engine::DB db = openDB(path, kToolTimeout);
  std::vector<std::string> problems;
  std::uint64_t counter = 0;
  db.View([&](engine::Tx& tx) {
    tx.Check();
    counter = storedCounter(tx);
    if (counter < min || counter > max) {
      problems.push_back(fmt::format("counter {} outside [{}, {}]", counter, min, max));
    }
    if (counter == 0) return;
    auto crash = tx.Bucket("crash");
    auto inl = crash->Child("inline");
    auto last = inl ? inl->Get("last") : std::nullopt;
    if (!last || *last != std::to_string(counter)) {
      problems.push_back(fmt::format("crash/inline/last is not {}", counter));
    }
    std::vector<std::pair<std::string, std::string>> want;
    for (std::uint64_t m = counter > kBatchesKept ? counter - kBatchesKept + 1 : 1; m <= counter;
         ++m) {
      std::vector<std::string> keys = batchKeys(m);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        want.emplace_back(keys[i], GenValue(keys[i], batchValueSize(m, i)));
      }
    }
    auto batches = crash->Child("batches");
    if (!batches) {
      problems.push_back("crash/batches is missing");
      return;
    }
    std::size_t i = 0;
    engine::Cursor c = batches->Cursor();
    for (auto e = c.First(); e; e = c.Next(), ++i) {
      if (i >= want.size() || e->key != want[i].first) {
        problems.push_back(fmt::format("unexpected key {:?} at position {}", e->key, i));
        break;
      }
      if (e->value != want[i].second) {
        problems.push_back(fmt::format("wrong value for {:?}", e->key));
      }
    }
    if (problems.empty() && i != want.size()) {
      problems.push_back(fmt::format("{} batch keys, want {}", i, want.size()));
    }
  });
  db.Close();
  for (const std::string& p : problems) std::cout << p << '\n';
  if (!problems.empty()) return kExitFailed;
  std::cout << "ok " << counter << '\n';
  return 0;
}

int run(const std::vector<std::string>& args) {
  if (args.empty())
    throw UsageError{"usage: engine_tool write|dump|check|hold|open|crash|crashverify ..."};
  const std::string& cmd = args[0];
  auto need = [&](std::size_t n) {
    if (args.size() - 1 != n) throw UsageError{fmt::format("{} takes {} arguments", cmd, n)};
  };
  if (cmd == "write") return writeCmd({args.begin() + 1, args.end()});
  if (cmd == "dump") return need(1), dumpCmd(args[1]);
  if (cmd == "check") return need(1), checkCmd(args[1]);
  if (cmd == "hold") return need(2), holdCmd(args[1], args[2]);
  if (cmd == "open") return need(2), openCmd(args[1], args[2]);
  if (cmd == "crash") return need(1), crashCmd(args[1]);
  if (cmd == "crashverify") return need(3), crashVerifyCmd(args[1], args[2], args[3]);
  throw UsageError{fmt::format("unknown command {:?}", cmd)};
}

}  // namespace
}  // namespace pomly::compat

int main(int argc, char** argv) {
  try {
    return pomly::compat::run({argv + 1, argv + argc});
  } catch (const pomly::compat::UsageError& e) {
    std::cerr << "engine_tool: " << e.text << '\n';
    return pomly::compat::kExitUsage;
  } catch (const pomly::Error& e) {
    std::cerr << "engine_tool: " << e.what() << '\n';
    return pomly::IsCode(e, pomly::Code::kTimeout) ? pomly::compat::kExitTimeout
                                                   : pomly::compat::kExitFailed;
  }
}
