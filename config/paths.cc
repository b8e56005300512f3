#include "config/paths.h"

#include <fmt/format.h>

#include "internal/errors/error.h"
#include "internal/platform/process_exit.h"
#include "internal/ui/print.h"

namespace pomly::config {
namespace {

Paths& Current() {
  static Paths paths;
  return paths;
}

std::string Trim(std::string_view s) {
  constexpr std::string_view kBlank = " \t\n\r\v\f";
  auto first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(kBlank);
  return std::string(s.substr(first, last - first + 1));
}

}  // namespace

FileNames NamesFor(const std::optional<std::string>& env_suffix) {
  FileNames names;
  std::string s = Trim(env_suffix.value_or(""));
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

void InitializePaths() {
  try {
    Current() = ResolvePaths(platform::ProcessEnv(), xdg::Default());
  } catch (const Error& err) {
    ui::PrintError(err.what());
    platform::Exit(1);
  }
}

const Paths& FilePaths() { return Current(); }

void SetFilePaths(Paths paths) { Current() = std::move(paths); }

}  // namespace pomly::config
