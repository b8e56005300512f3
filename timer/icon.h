// The notification icon. It is built into the program, copied into the
// user's data folder when the program starts, and handed to the notification
// service by its path, since the service reads pictures from files only.
#pragma once

#include <filesystem>
#include <string_view>

#include "internal/xdg/xdg.h"

namespace pomly::timer {

// Where the icon lives under a data folder, for the folder holding the
// settings file (the last folder of path_to_config, "pomly" as usual):
// <that folder>/files/icon.png.
[[nodiscard]] std::string IconRelativePath(std::string_view path_to_config);

// The first data folder, data home before its fallbacks, that holds the icon
// (see IconRelativePath); an empty path when none does.
[[nodiscard]] std::filesystem::path FindIcon(const xdg::Dirs& dirs,
                                             std::string_view path_to_config);

// Copies the built-in icon to pomly/files/icon.png under the data home,
// creating the missing folders, unless one of the data folders holds that
// file already: an icon that is there is never rewritten. A new file gets the
// permission bits 0777 less the umask. Throws pomly::Error when the folders
// cannot be created ("could not create any of the following paths: ...") or
// the file cannot be written ("open <path>: <system text>", ...).
void PlaceIcon(const xdg::Dirs& dirs);

// The start-up step: PlaceIcon. On failure throws pomly::Fatal with the same
// text (status 1, no log record). Call it once, before any command runs and
// before other threads start.
void InstallIcon(const xdg::Dirs& dirs);
// The same for this process's folders.
void InstallIcon();

}  // namespace pomly::timer
