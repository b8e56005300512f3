/*
 * Redraws a progress line from a background thread until told to stop. The constructor draws step
 * 0 and starts the thread, and run draws from step 1 on; in plain mode there is no thread. Success
 * and the destructor call Stop first, so no late frame follows their output.
 */
#include "internal/ui/spinner.h"

#include <fmt/format.h>

#include "internal/timeutil/duration.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "internal/ui/print.h"

namespace pomly::ui {

std::string SpinnerLine(size_t step, std::string_view text, timeutil::Duration elapsed) {
  const std::string_view frame = kSpinnerFrames[step % std::size(kSpinnerFrames)];
  const timeutil::Duration shown = timeutil::Round(elapsed, std::chrono::seconds(1));
  return fmt::format("\r{} {}{}", Colorize(kBrightCyan, frame), Colorize(kBrightWhite, text),
                     Colorize(kGray, fmt::format(" ({})", timeutil::FormatDuration(shown))));
}

Spinner::Spinner(std::string text, Options options)
    : text_(std::move(text)),
      options_(options),
      clock_(options.clock != nullptr ? *options.clock : timeutil::RealClock()),
      started_(clock_.Now()) {
  if (Plain()) {
    Write(text_ + "\n");
    return;
  }
  WriteTransient(SpinnerLine(0, text_, timeutil::Duration::zero()));
  thread_ = std::thread([this] { run(); });
}

Spinner::~Spinner() {
  Stop();
  EraseTransient();
}

void Spinner::run() {
  std::unique_lock lock(mu_);
  for (size_t step = 1;; ++step) {
    // Releases mu_ while waiting. A timeout with stopping_ still false leads to the next frame.
    if (cv_.wait_for(lock, options_.interval, [this] { return stopping_; })) return;
    // Drawn under mu_, so that once Stop has returned no frame follows.
    WriteTransient(SpinnerLine(step, text_, clock_.Now().Sub(started_)));
  }
}

void Spinner::Stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // Joins with mu_ released, since run needs it to wake and return. In plain mode or after an
  // earlier Stop there is nothing to join.
  if (thread_.joinable()) thread_.join();
}

void Spinner::Success(std::string_view message) {
  Stop();
  PrintSuccess(message);
}

}  // namespace pomly::ui
