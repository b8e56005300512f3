// The structured logger: turns a level, a message, attributes and a logging
// context into one JSON line and hands it to a sink. Line layout, in order:
// "time" (local, RFC 3339 with nanoseconds), "level", "msg", "pid", the
// record's own attributes as given, then the context's values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "internal/log/context.h"
#include "internal/log/sink.h"
#include "internal/log/value.h"
#include "internal/timeutil/instant.h"

namespace pomly::log {

enum class Level { kInfo, kError };

class Logger {
 public:
  using Clock = std::function<timeutil::Instant()>;

  // Writes to sink, stamping each record with this process's id and the
  // current time.
  explicit Logger(std::shared_ptr<Sink> sink);
  // The same with a given pid and clock (tests).
  Logger(std::shared_ptr<Sink> sink, int64_t pid, Clock now);
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Writes one record; ctx may be null (no context values). Never throws: a
  // record that can't be encoded or written is dropped, since logging must not
  // stop the program. Safe to call from several threads; lines never interleave.
  void Log(Level level, std::string_view msg, std::span<const Attr> attrs,
           const Context* ctx) noexcept;

  // The line Log would write, "\n" included.
  [[nodiscard]] std::string Encode(Level level, std::string_view msg, std::span<const Attr> attrs,
                                   const Context* ctx) const;

 private:
  std::shared_ptr<Sink> sink_;
  int64_t pid_;
  Clock now_;
  std::mutex mu_;
};

}  // namespace pomly::log
