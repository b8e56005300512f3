// Process environment and identity: environment variables, the user's home
// folder, the process id, and folder creation with explicit permission bits
// (whole files are file.h's).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pomly::platform {

// Looks up an environment variable; nullopt when it is not set (a set but empty
// variable gives an empty text). Tests substitute their own lookup.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The real process environment.
[[nodiscard]] std::optional<std::string> GetEnv(std::string_view name);
[[nodiscard]] EnvLookup ProcessEnv();

// The user's home folder: $HOME, else the password database entry; empty when
// neither. On Windows: the profile folder, else %USERPROFILE%.
[[nodiscard]] std::string HomeDir();

// The Windows known folders that the per-user folders default to.
enum class KnownFolder { kProfile, kLocalAppData, kRoamingAppData, kProgramData };

// The path the system reports for a known folder; empty when it reports none,
// and always on systems other than Windows.
[[nodiscard]] std::string KnownFolderPath(KnownFolder folder);

[[nodiscard]] long ProcessId();

// True when path names an existing folder.
[[nodiscard]] bool IsDir(const std::string& path);

// Creates path and every missing parent with the given permission bits (subject
// to the umask). True when the folder exists afterwards.
[[nodiscard]] bool MakeDirs(const std::string& path, unsigned mode);

}  // namespace pomly::platform
