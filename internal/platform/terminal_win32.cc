// The Windows terminal writer. The C runtime would turn "\n" into "\r\n" on
// pipes and, on a console, mangle UTF-8 and escape sequences; this buffer
// under std::cout and std::cerr writes past it: WriteConsoleW for a console,
// WriteFile for anything else. The console's input mode is changed only to
// stop echo during a countdown, and given back on every way out.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "internal/platform/terminal.h"
#include "internal/platform/win32.h"

namespace pomly::platform {

namespace {

// The length of the longest prefix of text that ends on a whole UTF-8
// sequence; the rest waits for the next write.
std::size_t wholeSequences(std::string_view text) {
  std::size_t n = text.size();
  // Look back at most three bytes for the lead byte of an unfinished sequence.
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: keep looking
    const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? n - back : n;
  }
  return n;
}

class HandleBuf final : public std::streambuf {
 public:
  explicit HandleBuf(HANDLE handle) : handle_(handle) {
    DWORD mode = 0;
    console_ = GetConsoleMode(handle_, &mode) != 0;
    if (console_) {
      SetConsoleMode(handle_, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    setp(buffer_, buffer_ + sizeof(buffer_));
  }

 protected:
  int_type overflow(int_type c) override {
    if (flush() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n > epptr() - pptr()) {
      if (flush() != 0) return 0;
      if (n > epptr() - pptr()) return write({s, static_cast<std::size_t>(n)}) ? n : 0;
    }
    traits_type::copy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }

  int sync() override { return flush(); }

 private:
  int flush() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof(buffer_));
    return n == 0 || write({buffer_, n}) ? 0 : -1;
  }

  bool write(std::string_view bytes) {
    if (!console_) return writeAll(bytes);
    // A console takes UTF-16; a sequence cut by the buffer's end waits.
    pending_.append(bytes);
    const std::size_t whole = wholeSequences(pending_);
    const std::wstring text = win32::Widen(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    const wchar_t* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
      if (!WriteConsoleW(handle_, p, chunk, &written, nullptr) || written == 0) return false;
      p += written;
      left -= written;
    }
    return true;
  }

  bool writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) return false;
      bytes.remove_prefix(written);
    }
    return true;
  }

  HANDLE handle_;
  bool console_ = false;
  char buffer_[4096];
  std::string pending_;  // the start of a UTF-8 sequence not yet written to a console
};

void useFor(std::ostream& stream, DWORD which, std::FILE* file) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  std::fflush(file);
  // Anything still written through the C runtime goes out unchanged too.
  _setmode(_fileno(file), _O_BINARY);
  // Never destroyed: other threads may print while the process ends.
  stream.rdbuf(new HandleBuf(handle));
}

// The console input mode before StopInputEcho, while echo is stopped.
// Guarded by mu: Exit may restore it from another thread.
struct SavedMode {
  std::mutex mu;
  bool saved = false;
  DWORD mode = 0;
};

SavedMode& savedMode() {
  // Never destroyed: Exit may run while static destructors would.
  static auto* s = new SavedMode;
  return *s;
}

}  // namespace

void PrepareTerminal() {
  static std::once_flag once;
  std::call_once(once, [] {
    useFor(std::cout, STD_OUTPUT_HANDLE, stdout);
    useFor(std::cerr, STD_ERROR_HANDLE, stderr);
    // Lines typed at a console arrive as UTF-8, like the rest of the
    // program's text.
    SetConsoleCP(CP_UTF8);
    SetConsoleOutputCP(CP_UTF8);
  });
}

bool StandardInputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void StopInputEcho() {
  SavedMode& s = savedMode();
  std::lock_guard lock(s.mu);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) return;  // not a console
  if (!s.saved) {
    s.mode = mode;
    s.saved = true;
  }
  // Line input and Ctrl-C processing stay; only the echo goes.
  (void)SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

void RestoreInputMode() {
  SavedMode& s = savedMode();
  std::lock_guard lock(s.mu);
  if (!s.saved) return;
  (void)SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), s.mode);
  s.saved = false;
}

void DiscardTypedInput() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) (void)FlushConsoleInputBuffer(in);
}

std::optional<int> TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (columns <= 0) return std::nullopt;
  return columns;
}

}  // namespace pomly::platform
