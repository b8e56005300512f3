// Runs one database file, whatever its bytes, through everything the engine
// offers: open, walks in both directions, lookups and seeks, a commit that
// changes every top-level bucket, and the consistency walk. Shared by the
// libFuzzer target and the test that replays saved inputs in every build.
#pragma once

#include <stdexcept>
#include <string>

namespace pomly::fuzz {

// Thrown when a file that passed the consistency walk fails it after a
// commit of ours: the engine damaged a sound file.
class DamagedByCommit : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens path (read-write), walks it, changes it and checks it. Returns
// normally both when the engine refuses the file with a pomly::Error and when
// it handles it; throws DamagedByCommit as above. Crashes, hangs and
// sanitizer reports are the engine's faults this is meant to find.
void ExerciseFile(const std::string& path);

}  // namespace pomly::fuzz
