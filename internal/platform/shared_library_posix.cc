// Libraries loaded when first needed, through the dynamic loader.
#include <dlfcn.h>

#include "internal/errors/error.h"
#include "internal/platform/shared_library.h"

namespace pomly::platform {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
  std::string reason;
  for (const char* name : names) {
    handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) {
      name_ = name;
      return;
    }
    if (reason.empty()) {
      const char* text = dlerror();
      reason = text != nullptr ? text : "not found";
      // The loader's text starts with the file name, which the message gives already.
      const std::string prefix = std::string(name) + ": ";
      if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    }
  }
  const char* first = names.size() > 0 ? *names.begin() : "";
  throw Errorf(Code::kNotFound, "unable to load {}: {}", first, reason);
}

void* SharedLibrary::Symbol(const char* name) const {
  dlerror();  // clears an earlier failure so that a null symbol is told apart
  void* address = dlsym(handle_, name);
  if (address == nullptr) {
    throw Errorf(Code::kNotFound, "unable to load {}: no symbol {}", name_, name);
  }
  return address;
}

}  // namespace pomly::platform
