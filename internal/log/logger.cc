/*
 * Turns each logging call into one JSON line and passes it to the sink. Log encodes before it
 * takes the mutex, so threads build their lines in parallel and just the sink's Write is
 * serialized. The clock is read during encoding, so neighbouring lines can carry times slightly
 * out of order.
 */
#include "internal/log/logger.h"

#include <utility>
#include <vector>

#include "internal/json/writer.h"
#include "internal/platform/env.h"

namespace pomly::log {

Logger::Logger(std::shared_ptr<Sink> sink)
    : Logger(std::move(sink), platform::ProcessId(), [] { return timeutil::Instant::Now(); }) {}

// The clock is called without the lock, so now must stand calls from several threads at once.
Logger::Logger(std::shared_ptr<Sink> sink, int64_t pid, Clock now)
    : sink_(std::move(sink)), pid_(pid), now_(std::move(now)) {}

std::string Logger::Encode(Level level, std::string_view msg, std::span<const Attr> attrs,
                           const Context* ctx) const {
  json::Writer w(/*escape_html=*/false);
  w.BeginObject();
  w.Key("time");
  w.String(timeutil::FormatRFC3339Nano(now_().Local()));
  w.Key("level");
  w.String(level == Level::kError ? "ERROR" : "INFO");
  w.Key("msg");
  w.String(msg);
  w.Key("pid");
  w.Int(pid_);
  for (const Attr& a : attrs) {
    w.Key(a.key);
    a.value.AppendTo(w);
  }
  if (ctx != nullptr) {
    for (const Attr& a : ctx->Attrs()) {
      w.Key(a.key);
      a.value.AppendTo(w);
    }
  }
  w.EndObject();
  std::string line = w.Take();
  line.push_back('\n');
  return line;
}

void Logger::Log(Level level, std::string_view msg, std::span<const Attr> attrs,
                 const Context* ctx) noexcept {
  // Any failure (an oversized record, a full disk, a missing folder) loses
  // just this record: the program goes on without it.
  try {
    std::string line = Encode(level, msg, attrs, ctx);
    std::lock_guard lock(mu_);
    sink_->Write(line);
  } catch (...) {
  }
}

}  // namespace pomly::log
