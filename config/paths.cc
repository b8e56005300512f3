/*
 * Turns the POMLY_ENV value and the XDG folders into the paths of the program's files and keeps
 * them in one process-wide object. ResolvePaths joins the names from NamesFor to the located
 * folders, InitializePaths stores the result, and FilePaths hands it out by reference, so a later
 * SetFilePaths shows through references already held.
 */
#include "config/paths.h"

#include <fmt/format.h>

#include "internal/errors/error.h"
#include "internal/text/text.h"

namespace pomly::config {
namespace {

Paths& Current() {
  static Paths paths;
  return paths;
}

}  // namespace

FileNames NamesFor(const std::optional<std::string>& env_suffix) {
  FileNames names;
  std::string s(text::TrimSpace(env_suffix.value_or("")));
  // Unset, empty and blank values all keep the default names.
  if (s.empty()) return names;
  names.settings = fmt::format("config_{}.yml", s);
  names.db = fmt::format("pomly_{}.db", s);
  names.status = fmt::format("status_{}.json", s);
  names.log = fmt::format("pomly_{}.log", s);
  return names;
}

Paths ResolvePaths(const platform::EnvLookup& env, const xdg::Dirs& dirs) {
  FileNames names = NamesFor(env("POMLY_ENV"));
  Paths p;
  p.settings_path =
      xdg::Locate(dirs.config_home, dirs.config_dirs, xdg::Join("pomly", names.settings));
  p.data_dir = xdg::Locate(dirs.data_home, dirs.data_dirs, "pomly");
  p.db_path = xdg::Join(p.data_dir, names.db);
  p.status_path = xdg::Join(p.data_dir, names.status);
  p.log_path = xdg::Join(xdg::Join(p.data_dir, "log"), names.log);
  return p;
}

void InitializePaths(const platform::EnvLookup& env, const xdg::Dirs& dirs) {
  try {
    // The assignment runs only once resolving has succeeded, so a failure leaves the earlier paths
    // in place.
    Current() = ResolvePaths(env, dirs);
  } catch (const Error& err) {
    throw Fatal(err.what());
  }
}

void InitializePaths() { InitializePaths(platform::ProcessEnv(), xdg::Default()); }

const Paths& FilePaths() { return Current(); }

void SetFilePaths(Paths paths) { Current() = std::move(paths); }

}  // namespace pomly::config
