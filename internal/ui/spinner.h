// A spinner: one terminal line that shows that work is going on, redrawn in
// place from a thread of its own with a turning frame and the time so far.
// Its line is transient (output.h): whatever else is printed meanwhile first
// erases it, so no message ever shares a line with a spinner frame.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "internal/timeutil/clock.h"
#include "internal/timeutil/instant.h"

namespace pomly::ui {

// The frames, in order; each is drawn in bright cyan.
inline constexpr std::string_view kSpinnerFrames[] = {"▀ ", " ▀", " ▄", "▄ "};

// One drawing of the spinner's line: a carriage return, frame number step
// (taken modulo the number of frames) in bright cyan, a space, the text in
// bright white and " (elapsed)" in gray, elapsed rounded to whole seconds and
// written as in 0s, 7s, 1m5s.
[[nodiscard]] std::string SpinnerLine(size_t step, std::string_view text,
                                      timeutil::Duration elapsed);

class Spinner {
 public:
  struct Options {
    // Where the elapsed time comes from; the system clock when null. Must
    // outlive the spinner.
    const timeutil::Clock* clock = nullptr;
    // Time between two drawings.
    std::chrono::nanoseconds interval = std::chrono::milliseconds(200);
  };

  // Starts the spinner. With colours on it draws its first frame at once and
  // a new one every interval from its own thread; in plain mode it prints
  // text once as a line and draws nothing more.
  explicit Spinner(std::string text) : Spinner(std::move(text), Options{}) {}
  Spinner(std::string text, Options options);
  // Stops the spinner and erases its line if it still shows.
  ~Spinner();
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;

  // Stops drawing and replaces the spinner's line with a success line of
  // message and a newline (in plain mode: message alone, as success lines are).
  void Success(std::string_view message);

  // Stops drawing. The last frame stays on the screen until the next line
  // printed takes its place. Calling it again does nothing.
  void Stop();

 private:
  void run();

  std::string text_;
  Options options_;
  const timeutil::Clock& clock_;
  timeutil::Instant started_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;  // guarded by mu_
  std::thread thread_;     // joinable while the spinner draws
};

}  // namespace pomly::ui
