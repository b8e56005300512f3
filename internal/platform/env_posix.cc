/*
 * Answers environment, identity and folder queries through POSIX calls, copying the C library's
 * texts into strings before returning them.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal/errors/error.h"
#include "internal/platform/env.h"

namespace pomly::platform {

std::optional<std::string> GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

EnvLookup ProcessEnv() {
  return [](std::string_view name) { return GetEnv(name); };
}

std::string HomeDir() {
  // An empty HOME counts as unset.
  if (auto home = GetEnv("HOME"); home && !home->empty()) return *home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return {};
}

std::string KnownFolderPath(KnownFolder) { return {}; }

long ProcessId() { return static_cast<long>(getpid()); }

bool IsDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  if (IsDir(path)) return true;
  // Create the parent chain first, then this folder.
  std::string::size_type slash = path.find_last_of('/');
  // For "/a" the slash is at 0, so the climb stops before the root. For "a/b/" the recursive call
  // creates "a/b", and mkdir below then meets EEXIST.
  if (slash != std::string::npos && slash > 0) {
    if (!MakeDirs(path.substr(0, slash), mode)) return false;
  }
  if (mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  // Another process may have created the folder since the check above; a plain file of that name
  // still fails.
  return errno == EEXIST && IsDir(path);
}

}  // namespace pomly::platform
