/*
 * Holds the process-wide default logger behind a mutex and routes Write calls to it.
 * InstallDefault sets one that writes to a rotating file, and ScopedCapture swaps in a memory sink
 * for its lifetime.
 */
#include "internal/log/log.h"

#include <mutex>
#include <utility>

namespace pomly::log {

namespace {

struct DefaultLogger {
  std::mutex mu;
  std::shared_ptr<Logger> logger;
};

// Never destroyed: threads still running at exit may log until the very end.
DefaultLogger& defaultLogger() {
  static auto* holder = new DefaultLogger;
  return *holder;
}

}  // namespace

void InstallDefault(const std::filesystem::path& log_path) {
  RotatingWriterOptions options;
  options.path = log_path;
  SetDefault(std::make_shared<Logger>(std::make_shared<RotatingWriter>(std::move(options))));
}

void SetDefault(std::shared_ptr<Logger> logger) {
  DefaultLogger& d = defaultLogger();
  std::lock_guard lock(d.mu);
  d.logger = std::move(logger);
}

std::shared_ptr<Logger> Default() {
  DefaultLogger& d = defaultLogger();
  std::lock_guard lock(d.mu);
  return d.logger;
}

void Write(Level level, std::string_view msg, std::span<const Attr> attrs, const Context* ctx) {
  // The local shared_ptr keeps the logger alive if another thread replaces it meanwhile, and Log
  // runs without the mutex held. With no logger set, the record is dropped.
  if (std::shared_ptr<Logger> logger = Default()) logger->Log(level, msg, attrs, ctx);
}

ScopedCapture::ScopedCapture() : sink_(std::make_shared<MemorySink>()), previous_(Default()) {
  SetDefault(std::make_shared<Logger>(sink_));
}

// Nested captures must end in reverse order, or an older logger is put back too early.
ScopedCapture::~ScopedCapture() { SetDefault(std::move(previous_)); }

}  // namespace pomly::log
