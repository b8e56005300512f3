// Replays the saved inputs in every build (the ASan build included), so a
// fault once found by fuzzing stays fixed without clang or libFuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/testing/test_util.h"
#include "tests/fuzz/engine_exercise.h"

namespace pomly::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> savedInputs() {
  std::vector<fs::path> files;
  for (const auto& entry :
       fs::directory_iterator(fs::path(POMLY_SOURCE_DIR) / "tests/fuzz/regressions")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

TEST(EngineRegressionsTest, SavedInputsAreRefusedOrHandledWithoutDamage) {
  const std::vector<fs::path> inputs = savedInputs();
  ASSERT_FALSE(inputs.empty());
  pomly::testing::ScopedTempDir dir;
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    // The exercise changes the file: work on a copy.
    const fs::path copy = dir / input.filename().string();
    fs::copy_file(input, copy, fs::copy_options::overwrite_existing);
    EXPECT_NO_THROW(ExerciseFile(copy.string()));
  }
}

}  // namespace
}  // namespace pomly::fuzz
