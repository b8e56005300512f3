// Process environment and identity on Windows: the environment through the
// wide Win32 calls (so texts are UTF-8 whatever the code page), the known
// folders from the shell, and folders and files with the wide calls.
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <string>

#include "internal/platform/env.h"
#include "internal/platform/win32.h"

namespace pomly::platform {

std::optional<std::string> GetEnv(std::string_view name) {
  const std::wstring wname = win32::Widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n =
        GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return win32::Narrow(value);
    }
    value.resize(n);  // n counts the terminator when the buffer was too small
  }
}

EnvLookup ProcessEnv() {
  return [](std::string_view name) { return GetEnv(name); };
}

std::string KnownFolderPath(KnownFolder folder) {
  const KNOWNFOLDERID* id = &FOLDERID_Profile;
  switch (folder) {
    case KnownFolder::kProfile:
      id = &FOLDERID_Profile;
      break;
    case KnownFolder::kLocalAppData:
      id = &FOLDERID_LocalAppData;
      break;
    case KnownFolder::kRoamingAppData:
      id = &FOLDERID_RoamingAppData;
      break;
    case KnownFolder::kProgramData:
      id = &FOLDERID_ProgramData;
      break;
  }
  wchar_t* path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(*id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path) {
    out = win32::Narrow(path);
  }
  CoTaskMemFree(path);
  return out;
}

std::string HomeDir() {
  if (std::string profile = KnownFolderPath(KnownFolder::kProfile); !profile.empty()) {
    return profile;
  }
  return GetEnv("USERPROFILE").value_or("");
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool IsDir(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Permission bits don't apply: a new folder inherits the access rules of its
// parent, which for the user's own folders admit only the user.
bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  if (IsDir(path)) return true;
  const std::string::size_type cut = path.find_last_of("/\\");
  // Stop at a drive ("C:") or the root of a share.
  if (cut != std::string::npos && cut > 0 && path[cut - 1] != ':') {
    if (!MakeDirs(path.substr(0, cut), mode)) return false;
  }
  if (CreateDirectoryW(win32::Widen(path).c_str(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS && IsDir(path);
}

}  // namespace pomly::platform
