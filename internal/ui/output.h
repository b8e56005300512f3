// Where the terminal output goes. Every line the program prints passes through
// Write, which holds one lock so lines from different threads never interleave
// and which removes colour sequences when colours are off. The sink is standard
// output unless a test redirects it. A spinner's line is transient: it is
// redrawn in place, and erased before anything else is written to its sink.
#pragma once

#include <ostream>
#include <string_view>

namespace pomly::ui {

// The current sink: standard output unless SetOutput chose another stream.
[[nodiscard]] std::ostream& Out();

// Makes out the sink for every later write (nullptr restores standard output).
// The stream must outlive its use as the sink. Not for use while other threads print.
void SetOutput(std::ostream* out);

// Redirects the sink for the lifetime of the object and restores the previous one.
class ScopedOutput {
 public:
  explicit ScopedOutput(std::ostream& out);
  ~ScopedOutput();
  ScopedOutput(const ScopedOutput&) = delete;
  ScopedOutput& operator=(const ScopedOutput&) = delete;

 private:
  std::ostream* previous_;
};

// Writes text to the sink as one piece and flushes it. In plain mode colour
// sequences inside the text are removed first. A transient line showing on the
// sink is erased first, so that the text never shares a line with it. Safe to
// call from any thread.
void Write(std::string_view text);

// Carriage return and "erase the whole line": what erasing a transient line writes.
inline constexpr std::string_view kEraseLine = "\r\x1b[2K";

// Writes text as the sink's transient line, like Write but without erasing
// the one showing: text begins with a carriage return and so redraws it. The
// line counts as showing until the next Write or EraseTransient.
void WriteTransient(std::string_view text);

// Erases the transient line when one is showing on the sink; else writes nothing.
void EraseTransient();

}  // namespace pomly::ui
