// libFuzzer target: an arbitrary file opened, walked and changed by our engine.
// Whatever the bytes, the engine must answer with a pomly::Error or a result,
// never a crash, a hang, an out-of-bounds access or an unbounded allocation,
// and a commit must never damage a file that was sound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/fuzz/engine_exercise.h"

namespace {

// The one file each input is written to, removed when the fuzzer exits. Never
// freed: the exit handler runs after static destructors.
const std::string& scratchPath() {
  static const std::string* path = [] {
    std::random_device rd;
    auto* p = new std::string(
        (std::filesystem::temp_directory_path() / ("pomly-fuzz-" + std::to_string(rd()) + ".db"))
            .string());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove(scratchPath(), ec);
    });
    return p;
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = scratchPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    pomly::fuzz::ExerciseFile(path);
  } catch (const pomly::fuzz::DamagedByCommit& e) {
    std::fprintf(stderr, "consistent file damaged by a commit: %s\n", e.what());
    std::abort();
  }
  return 0;
}
