// Per-user folders: where the settings and data files live. The rules follow
// the XDG Base Directory variables. On Unix the defaults are the XDG ones; on
// Windows they are the known folders, lists are separated by ";" and a leading
// "%USERPROFILE%" is expanded. Both rule sets are plain data so they can be
// tested anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/env.h"

namespace pomly::xdg {

// The homes and their fallbacks, most preferred first.
struct Dirs {
  std::string config_home;
  std::string data_home;
  std::vector<std::string> config_dirs;
  std::vector<std::string> data_dirs;
};

// What a Windows system reports for its known folders; empty when it reports none.
struct KnownFolders {
  std::string profile;
  std::string local_app_data;
  std::string roaming_app_data;
  std::string program_data;
};

// Resolves the folders with the Unix defaults ($HOME/.config, $HOME/.local/share,
// /etc/xdg, /usr/local/share:/usr/share).
[[nodiscard]] Dirs ResolveUnix(const platform::EnvLookup& env, std::string_view home);

// Resolves the folders with the Windows rules and defaults.
[[nodiscard]] Dirs ResolveWindows(const platform::EnvLookup& env, const KnownFolders& known);

// The folders of this process, resolved on first use and fixed afterwards.
[[nodiscard]] const Dirs& Default();

// Joins two path parts with the platform's separator.
[[nodiscard]] std::string Join(std::string_view base, std::string_view name);

// Finds where the relative path name should live: the first of home and then
// fallbacks whose joined parent folder exists or can be created (0700).
// Throws "could not create any of the following paths: <parents, comma-separated>".
[[nodiscard]] std::string Locate(const std::string& home, const std::vector<std::string>& fallbacks,
                                 std::string_view name);

}  // namespace pomly::xdg
