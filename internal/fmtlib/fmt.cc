// The formatting library's compiled part, built from the headers of the
// installed package. Linking it into the program, instead of the package's
// shared library, keeps the C++ runtime out of the dynamic loader's work at
// start-up (see the root CMakeLists.txt): status bars start the program every
// second.
#include <fmt/format-inl.h>

// The templates that the headers declare but only the library instantiates.
namespace fmt::v9::detail {
template auto thousands_sep_impl<char>(locale_ref) -> thousands_sep_result<char>;
template auto decimal_point_impl<char>(locale_ref) -> char;
template locale_ref::locale_ref(const std::locale& loc);
template auto locale_ref::get<std::locale>() const -> std::locale;
}  // namespace fmt::v9::detail
