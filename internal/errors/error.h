// The one error type of the program. Every failure that a function can't
// handle is thrown as a pomly::Error: a code that callers may test, the exact
// user-facing text as what(), and an optional cause kept through wrapping.
#pragma once

#include <fmt/format.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pomly {

// Broad classes of failure. Texts are what users see; codes are what callers test.
enum class Code {
  kOther,
  kTimeout,   // a lock or an exchange did not finish in time
  kNotOpen,   // the database is closed or was never opened
  kCorrupt,   // stored bytes don't follow their format
  kIo,        // the operating system refused a read, write, sync or open
  kInvalid,   // a value given by the user or a caller is not acceptable
  kNotFound,  // a named thing (file, bucket, program) does not exist
  kExists,    // a thing to be created is already there
  kReadOnly,  // a write was asked of a read-only transaction or database
  kTxClosed,  // the transaction has already committed or rolled back
  kUsage,     // a malformed command line
};

class Error : public std::runtime_error {
 public:
  explicit Error(std::string text, Code code = Code::kOther,
                 std::shared_ptr<const Error> cause = nullptr)
      : std::runtime_error(std::move(text)), code_(code), cause_(std::move(cause)) {}

  // The code of this error, or of the innermost cause when this one was made by Wrap.
  [[nodiscard]] Code code() const { return code_; }
  [[nodiscard]] const Error* cause() const { return cause_.get(); }

  // A new error with the text "prefix: <this text>", keeping this one as its
  // cause and inheriting its code.
  [[nodiscard]] Error Wrap(std::string_view prefix) const {
    return Error(fmt::format("{}: {}", prefix, what()), code_, std::make_shared<Error>(*this));
  }

 private:
  Code code_;
  std::shared_ptr<const Error> cause_;
};

// A failure that ends the run where it stands. Library code throws it instead
// of ending the process itself, so that a long-lived caller (a server thread)
// can survive it; the entry point prints the text as an error line and exits
// with status. Unlike a pomly::Error it passes through handlers of Error
// untouched, skips the after-command hook, and writes the "an error occurred"
// log record only when logged is set.
class Fatal : public std::exception {
 public:
  explicit Fatal(std::string text, int status = 1, bool logged = false)
      : text_(std::move(text)), status_(status), logged_(logged) {}

  [[nodiscard]] const char* what() const noexcept override { return text_.c_str(); }
  [[nodiscard]] int status() const { return status_; }
  [[nodiscard]] bool logged() const { return logged_; }

 private:
  std::string text_;
  int status_;
  bool logged_;
};

// True when err or any error in its cause chain carries code.
[[nodiscard]] inline bool IsCode(const Error& err, Code code) {
  for (const Error* e = &err; e != nullptr; e = e->cause()) {
    if (e->code() == code) return true;
  }
  return false;
}

// Formats a message and returns it as an error (throw Errorf(...)).
template <typename... Args>
[[nodiscard]] Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
[[nodiscard]] Error Errorf(Code code, fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...), code);
}

}  // namespace pomly
