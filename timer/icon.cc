#include "timer/icon.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "internal/errors/error.h"
#include "internal/platform/file.h"
#include "internal/static/static_files.h"

namespace pomly::timer {

namespace {

constexpr std::string_view kEmbeddedIcon = "files/icon.png";
constexpr std::string_view kIconName = "icon.png";
constexpr std::string_view kAppFolder = "pomly";
constexpr unsigned kIconMode = 0777;

// The first of the data home and its fallbacks in which rel exists.
std::optional<std::string> searchDataFile(const xdg::Dirs& dirs, std::string_view rel) {
  std::vector<std::string> bases{dirs.data_home};
  bases.insert(bases.end(), dirs.data_dirs.begin(), dirs.data_dirs.end());
  for (const std::string& base : bases) {
    if (base.empty()) continue;
    std::string candidate = xdg::Join(base, rel);
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

std::string filesPath(std::string_view folder) {
  return xdg::Join(xdg::Join(folder, "files"), kIconName);
}

}  // namespace

std::string IconRelativePath(std::string_view path_to_config) {
  const std::filesystem::path settings{std::string(path_to_config)};
  return filesPath(settings.parent_path().filename().string());
}

std::filesystem::path FindIcon(const xdg::Dirs& dirs, std::string_view path_to_config) {
  if (auto found = searchDataFile(dirs, IconRelativePath(path_to_config))) return *found;
  return {};
}

void PlaceIcon(const xdg::Dirs& dirs) {
  // Only the icon among the built-in files is needed outside the program.
  const auto bytes = static_files::Read(kEmbeddedIcon);
  if (!bytes) return;
  const std::string rel = filesPath(kAppFolder);
  const std::string target = xdg::Locate(dirs.data_home, {}, rel);
  if (searchDataFile(dirs, rel)) return;
  // Through a temporary file: a write cut short (a full disk) must not leave
  // a part of the icon here, which every later start would take as placed.
  platform::WriteFileAtomic(target, *bytes, kIconMode);
}

void InstallIcon(const xdg::Dirs& dirs) {
  try {
    PlaceIcon(dirs);
  } catch (const Error& err) {
    throw Fatal(err.what());
  }
}

void InstallIcon() { InstallIcon(xdg::Default()); }

}  // namespace pomly::timer
