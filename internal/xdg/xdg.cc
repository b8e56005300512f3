/*
 * Works out the folders for settings and data from environment variables and system defaults, and
 * picks a usable path among them. The two resolvers get the variables and the system's folders as
 * arguments, and Default feeds them the real ones of the process. A value that isn't absolute
 * counts as unset throughout. Locate takes a home and its fallbacks, such as those in Dirs, and
 * tests each base by creating the folder that the file needs.
 */
#include "internal/xdg/xdg.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "internal/errors/error.h"

namespace pomly::xdg {
namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

bool IsAbsUnix(std::string_view p) { return !p.empty() && p.front() == '/'; }

// "C:\x", "C:/x" or a UNC path "\\server\share".
bool IsAbsWindows(std::string_view p) {
  // The cast is needed because isalpha is undefined for negative char values. "C:x" fails here:
  // without a slash it is relative to the drive's current folder.
  if (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
      (p[2] == '\\' || p[2] == '/')) {
    return true;
  }
  // A single leading slash isn't enough, as such a path names no drive.
  return p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/');
}

std::string ExpandProfile(std::string value, const std::string& profile) {
  constexpr std::string_view kVar = "%USERPROFILE%";
  // Replaced only at the very start and in this exact case. With an empty profile
  // "%USERPROFILE%\y" becomes "\y", which the callers then drop as not absolute.
  if (value.starts_with(kVar)) value = profile + value.substr(kVar.size());
  return value;
}

// The absolute entries of a separated list, duplicates dropped, order kept.
std::vector<std::string> SplitList(std::string_view list, char sep, bool windows,
                                   const std::string& profile) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // With <= an empty list runs once and yields one empty entry, which is dropped as not absolute,
  // like the one after a trailing separator.
  while (start <= list.size()) {
    std::size_t end = list.find(sep, start);
    if (end == std::string_view::npos) end = list.size();
    std::string entry(list.substr(start, end - start));
    if (windows) entry = ExpandProfile(entry, profile);
    bool abs = windows ? IsAbsWindows(entry) : IsAbsUnix(entry);
    // Entries are compared as text after the expansion, so "/a" and "/a/" both stay.
    if (abs && std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(entry);
    start = end + 1;
  }
  return out;
}

// Makes an unset variable and an empty one the same, so both lead to the defaults.
std::string EnvOr(const platform::EnvLookup& env, std::string_view name) {
  return env(name).value_or("");
}

}  // namespace

std::string Join(std::string_view base, std::string_view name) {
  std::string out(base);
  // "/" is accepted on Windows too, so "C:/x/" gets no second separator. An empty base gets none
  // at all, which leaves name relative.
  if (!out.empty() && out.back() != kSeparator && out.back() != '/') out.push_back(kSeparator);
  out.append(name);
  return out;
}

Dirs ResolveUnix(const platform::EnvLookup& env, std::string_view home) {
  auto abs_or = [&](std::string_view var, std::string fallback) {
    std::string value = EnvOr(env, var);
    return IsAbsUnix(value) ? value : fallback;
  };
  std::string h(home);
  Dirs d;
  d.config_home = abs_or("XDG_CONFIG_HOME", h + "/.config");
  d.data_home = abs_or("XDG_DATA_HOME", h + "/.local/share");
  d.config_dirs = SplitList(EnvOr(env, "XDG_CONFIG_DIRS"), ':', false, "");
  // Reached also when the variable is set but holds no absolute entry.
  if (d.config_dirs.empty()) d.config_dirs = {"/etc/xdg"};
  d.data_dirs = SplitList(EnvOr(env, "XDG_DATA_DIRS"), ':', false, "");
  if (d.data_dirs.empty()) d.data_dirs = {"/usr/local/share", "/usr/share"};
  return d;
}

Dirs ResolveWindows(const platform::EnvLookup& env, const KnownFolders& known) {
  // Resolved first, since the last resort for local and every expansion below depend on it.
  std::string profile = known.profile.empty() ? EnvOr(env, "USERPROFILE") : known.profile;
  std::string local = known.local_app_data;
  if (local.empty()) local = EnvOr(env, "LOCALAPPDATA");
  if (local.empty()) local = profile + "\\AppData\\Local";

  auto home = [&](std::string_view var) {
    // Expanded before the test, because "%USERPROFILE%\data" isn't absolute as written.
    std::string value = ExpandProfile(EnvOr(env, var), profile);
    return IsAbsWindows(value) ? value : local;
  };
  auto nonempty = [](std::initializer_list<std::string> dirs) {
    std::vector<std::string> out;
    for (const auto& d : dirs) {
      if (!d.empty()) out.push_back(d);
    }
    return out;
  };
  Dirs d;
  d.config_home = home("XDG_CONFIG_HOME");
  d.data_home = home("XDG_DATA_HOME");
  d.config_dirs = SplitList(EnvOr(env, "XDG_CONFIG_DIRS"), ';', true, profile);
  // Settings prefer the shared folder and data the roaming one. Unreported folders are left out,
  // as an empty base would turn into a relative path in Join.
  if (d.config_dirs.empty()) d.config_dirs = nonempty({known.program_data, known.roaming_app_data});
  d.data_dirs = SplitList(EnvOr(env, "XDG_DATA_DIRS"), ';', true, profile);
  if (d.data_dirs.empty()) d.data_dirs = nonempty({known.roaming_app_data, known.program_data});
  return d;
}

// A local static is built once even if several threads make the first call, and the reference
// stays valid until the program exits.
const Dirs& Default() {
#if defined(_WIN32)
  using platform::KnownFolder;
  static const Dirs dirs = ResolveWindows(platform::ProcessEnv(),
                                          {platform::KnownFolderPath(KnownFolder::kProfile),
                                           platform::KnownFolderPath(KnownFolder::kLocalAppData),
                                           platform::KnownFolderPath(KnownFolder::kRoamingAppData),
                                           platform::KnownFolderPath(KnownFolder::kProgramData)});
#else
  static const Dirs dirs = ResolveUnix(platform::ProcessEnv(), platform::HomeDir());
#endif
  return dirs;
}

std::string Locate(const std::string& home, const std::vector<std::string>& fallbacks,
                   std::string_view name) {
  std::vector<std::string> tried;
  auto try_base = [&](const std::string& base) -> std::optional<std::string> {
    std::string candidate = Join(base, name);
    // name may bring folders of its own: base "/c" and "pomly/config.yml" give the parent
    // "/c/pomly". For a bare "pomly" the parent is the base itself.
    std::string::size_type cut = candidate.find_last_of("/\\");
    std::string parent = cut == std::string::npos ? std::string(".") : candidate.substr(0, cut);
    // Only the parent is created; whether the file itself exists or can be opened is left to the
    // caller.
    if (platform::MakeDirs(parent, 0700)) return candidate;
    tried.push_back(parent);
    return std::nullopt;
  };
  if (auto found = try_base(home)) return *found;
  for (const auto& base : fallbacks) {
    if (auto found = try_base(base)) return *found;
  }
  throw Errorf("could not create any of the following paths: {}", fmt::join(tried, ", "));
}

}  // namespace pomly::xdg
