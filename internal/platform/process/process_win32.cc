// Starting programs on Windows: CreateProcessW with a command line quoted so
// that the child's C runtime splits it back into exactly the given
// arguments. A program name without a folder is searched for the way
// CreateProcess does (the program's folder, the system folders, then PATH,
// adding ".exe").
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/error.h"
#include "internal/platform/process/process.h"
#include "internal/platform/win32.h"

namespace pomly::process {

namespace {

namespace win32 = platform::win32;

// Appends arg quoted by the rules of CommandLineToArgvW and the C runtime:
// inside quotes, backslashes are literal except before a quote, where 2n
// backslashes stand for n and 2n+1 for n and a literal quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');  // they come before the closing quote
  line += L'"';
}

Error startError(const std::string& program, DWORD err) {
  return Errorf(win32::ErrorCode(err), "unable to start {:?}: {}", program, win32::ErrorText(err));
}

// Owns handles until the end of the scope.
class Handles {
 public:
  Handles() = default;
  ~Handles() {
    for (HANDLE h : owned_) CloseHandle(h);
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  HANDLE Own(HANDLE h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) owned_.push_back(h);
    return h;
  }

 private:
  std::vector<HANDLE> owned_;
};

// An inheritable copy of one of this process's standard handles; null when it
// has none.
HANDLE inheritableStd(DWORD which, Handles& handles) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return handles.Own(copy);
}

HANDLE openNull(bool write, Handles& handles) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : handles.Own(h);
}

// A Unicode environment block: this process's variables without those extra
// sets (names compared without regard to case, as Windows does), then extra's.
std::wstring environmentBlock(const ExtraEnv& extra) {
  std::vector<std::wstring> names;
  for (const auto& [key, value] : extra) names.push_back(win32::Widen(key));
  const auto same = [](const std::wstring& a, std::wstring_view b) {
    return a.size() == b.size() &&
           CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
  };
  std::wstring block;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e != L'\0'; e += std::wcslen(e) + 1) {
      const std::wstring_view entry(e);
      // Entries such as "=C:=C:\\" name a drive's folder; their name starts after the first '='.
      const std::wstring_view name = entry.substr(0, entry.find(L'=', 1));
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::wstring& n) { return same(n, name); })) {
        block.append(entry);
        block.push_back(L'\0');
      }
    }
    FreeEnvironmentStringsW(env);
  }
  for (const auto& [key, value] : extra) {
    block += win32::Widen(key + "=" + value);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

}  // namespace

void Run(const std::string& program, const std::vector<std::string>& args, Stdio stdio,
         const ExtraEnv& extra) {
  if (program.empty()) throw startError(program, ERROR_FILE_NOT_FOUND);

  std::wstring line;
  appendQuoted(line, win32::Widen(program));
  for (const std::string& arg : args) appendQuoted(line, win32::Widen(arg));

  Handles handles;
  HANDLE std_handles[3];
  if (stdio == Stdio::kNull) {
    std_handles[0] = openNull(false, handles);
    std_handles[1] = openNull(true, handles);
    std_handles[2] = openNull(true, handles);
  } else {
    std_handles[0] = inheritableStd(STD_INPUT_HANDLE, handles);
    std_handles[1] = inheritableStd(STD_OUTPUT_HANDLE, handles);
    std_handles[2] = inheritableStd(STD_ERROR_HANDLE, handles);
  }

  // The child inherits the three standard handles and nothing else: handles
  // this process holds (the database file and its lock among them) must not
  // live on in a child that may outlast us.
  std::vector<HANDLE> inherit;
  for (HANDLE h : std_handles) {
    if (h != nullptr && std::find(inherit.begin(), inherit.end(), h) == inherit.end()) {
      inherit.push_back(h);
    }
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> buffer(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
  const bool have_list =
      InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
      (inherit.empty() ||
       UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit.data(),
                                 inherit.size() * sizeof(HANDLE), nullptr, nullptr));

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof(info);
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = std_handles[0];
  info.StartupInfo.hStdOutput = std_handles[1];
  info.StartupInfo.hStdError = std_handles[2];
  if (have_list) info.lpAttributeList = attributes;

  std::wstring env = extra.empty() ? std::wstring() : environmentBlock(extra);
  PROCESS_INFORMATION child{};
  const DWORD flags = (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0) |
                      (extra.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT);
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit.empty() ? FALSE : TRUE, flags,
                     extra.empty() ? nullptr : env.data(), nullptr, &info.StartupInfo, &child);
  const DWORD start_error = GetLastError();
  if (have_list) DeleteProcThreadAttributeList(attributes);
  if (!started) throw startError(program, start_error);
  CloseHandle(child.hThread);

  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  const BOOL got = GetExitCodeProcess(child.hProcess, &status);
  const DWORD wait_error = GetLastError();
  CloseHandle(child.hProcess);
  if (!got) throw Errorf(Code::kIo, "waiting for {:?}: {}", program, win32::ErrorText(wait_error));
  if (status != 0) throw Errorf("exit status {}", status);
}

}  // namespace pomly::process
