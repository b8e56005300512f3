// Libraries loaded when first needed. Audio and desktop notifications pull in
// large libraries (SDL, libsndfile and its codecs, libnotify with GLib) whose
// loading and relocation would otherwise be paid by every start of the
// program, including the status command that status bars run every second.
#pragma once

#include <initializer_list>
#include <string>

namespace pomly::platform {

class SharedLibrary {
 public:
  // Loads the first of the given file names that loads (sonames, searched the
  // usual way). Throws pomly::Error (kNotFound) "unable to load <first name>:
  // <reason>" when none does. The library stays loaded for the rest of the
  // process: libraries that start threads must never be unloaded under them.
  explicit SharedLibrary(std::initializer_list<const char*> names);

  // The address of a symbol. Throws pomly::Error (kNotFound) naming the
  // library and the symbol when it is missing.
  [[nodiscard]] void* Symbol(const char* name) const;

  // The symbol as a function pointer of the declared type of fn.
  template <typename F>
  [[nodiscard]] F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

 private:
  void* handle_ = nullptr;
  std::string name_;
};

}  // namespace pomly::platform

// Looks up the C function `fn` in `lib` with the type its header declares.
#define POMLY_LIBRARY_FUNCTION(lib, fn) (lib).Function<decltype(&::fn)>(#fn)
