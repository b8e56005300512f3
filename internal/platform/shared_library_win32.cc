// Libraries loaded when first needed, through LoadLibrary. The Windows
// program links the libraries it ships with statically, so this serves
// system libraries only.
#include <windows.h>

#include "internal/errors/error.h"
#include "internal/platform/shared_library.h"
#include "internal/platform/win32.h"

namespace pomly::platform {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
  std::string reason;
  for (const char* name : names) {
    HMODULE module = LoadLibraryW(win32::Widen(name).c_str());
    if (module != nullptr) {
      handle_ = reinterpret_cast<void*>(module);
      name_ = name;
      return;
    }
    if (reason.empty()) reason = win32::ErrorText(GetLastError());
  }
  const char* first = names.size() > 0 ? *names.begin() : "";
  throw Errorf(Code::kNotFound, "unable to load {}: {}", first,
               reason.empty() ? "not found" : reason);
}

void* SharedLibrary::Symbol(const char* name) const {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (address == nullptr) {
    throw Errorf(Code::kNotFound, "unable to load {}: no symbol {}", name_, name);
  }
  return reinterpret_cast<void*>(address);
}

}  // namespace pomly::platform
