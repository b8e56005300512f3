// Helpers for the Windows twins of the operating-system files: UTF-8 and
// UTF-16 conversion (the program's texts are UTF-8, the wide Win32 calls take
// UTF-16) and the system's text for an error code. Windows only.
#pragma once

#include <string>
#include <string_view>

#include "internal/errors/error.h"

namespace pomly::platform::win32 {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::wstring Widen(std::string_view utf8);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
[[nodiscard]] std::string Narrow(std::wstring_view utf16);

// The system's message for a Win32 error code (GetLastError), without the
// trailing period and line break, starting in lower case like the C
// library's texts on other systems.
[[nodiscard]] std::string ErrorText(unsigned long code);

// The code a missing file or folder has among the program's error codes:
// kNotFound for a missing file or path, else kIo.
[[nodiscard]] Code ErrorCode(unsigned long code);

}  // namespace pomly::platform::win32
