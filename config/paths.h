// Where the program's four files live: the settings file, the database, the
// status file and the log. Fixed once at start-up and read everywhere after.
#pragma once

#include <string>

#include "internal/platform/env.h"
#include "internal/xdg/xdg.h"

namespace pomly::config {

// The four file names; POMLY_ENV (trimmed) selects a variant set.
struct FileNames {
  std::string settings = "config.yml";
  std::string db = "pomly.db";
  std::string status = "status.json";
  std::string log = "pomly.log";
};

struct Paths {
  std::string settings_path;  // configuration home / pomly / settings file
  std::string data_dir;       // data home / pomly
  std::string db_path;        // data folder / database file
  std::string status_path;    // data folder / status file
  std::string log_path;       // data folder / log / log file
};

// The names for a POMLY_ENV value (nullopt when the variable is unset).
[[nodiscard]] FileNames NamesFor(const std::optional<std::string>& env_suffix);

// Resolves every path, creating the folders the lookup needs. Throws the
// lookup's error when neither a home nor a fallback can be used.
[[nodiscard]] Paths ResolvePaths(const platform::EnvLookup& env, const xdg::Dirs& dirs);

// Resolves the paths from env and dirs and makes them the process-wide ones.
// On failure throws pomly::Fatal with the lookup's text (status 1, no log
// record: the logger doesn't exist yet).
void InitializePaths(const platform::EnvLookup& env, const xdg::Dirs& dirs);
// The same for this process's environment and folders.
void InitializePaths();

// The process-wide paths (empty before InitializePaths).
[[nodiscard]] const Paths& FilePaths();

// Replaces the process-wide paths; for tests and the entry point only.
void SetFilePaths(Paths paths);

}  // namespace pomly::config
