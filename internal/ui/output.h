// Where the terminal output goes. Every line the program prints passes through
// Write, which holds one lock so lines from different threads never interleave
// and which removes colour sequences when colours are off. The sink is standard
// output unless a test redirects it.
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
// sequences inside the text are removed first. Safe to call from any thread.
void Write(std::string_view text);

}  // namespace pomly::ui
