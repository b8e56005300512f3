// The process-wide logger and the calls the rest of the program logs with:
//   log::Info("syncing timer to db", {{"timer", timer.LogValue()}}, &ctx);
//   log::Error("an error occurred", {{"error", err}});
// Until a logger is installed, records are dropped.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "internal/log/context.h"
#include "internal/log/logger.h"
#include "internal/log/rotating_writer.h"
#include "internal/log/sink.h"
#include "internal/log/value.h"

namespace pomly::log {

// Makes a logger over a rotating file at log_path (10 MiB per file, 5 backups,
// 14 days) the default. Nothing is opened or written until the first record.
void InstallDefault(const std::filesystem::path& log_path);

// Replaces the default logger; null drops every record. Threads that are
// writing a record meanwhile finish it with the logger they started with.
void SetDefault(std::shared_ptr<Logger> logger);
[[nodiscard]] std::shared_ptr<Logger> Default();

// Writes a record through the default logger; ctx may be null.
void Write(Level level, std::string_view msg, std::span<const Attr> attrs, const Context* ctx);

inline void Info(std::string_view msg, std::initializer_list<Attr> attrs = {},
                 const Context* ctx = nullptr) {
  Write(Level::kInfo, msg, std::span<const Attr>(attrs.begin(), attrs.size()), ctx);
}
inline void Info(std::string_view msg, std::initializer_list<Attr> attrs, const Context& ctx) {
  Info(msg, attrs, &ctx);
}
inline void Error(std::string_view msg, std::initializer_list<Attr> attrs = {},
                  const Context* ctx = nullptr) {
  Write(Level::kError, msg, std::span<const Attr>(attrs.begin(), attrs.size()), ctx);
}
inline void Error(std::string_view msg, std::initializer_list<Attr> attrs, const Context& ctx) {
  Error(msg, attrs, &ctx);
}

// For tests: makes a logger over a memory sink the default while it lives,
// then puts back the one before.
class ScopedCapture {
 public:
  ScopedCapture();
  ~ScopedCapture();
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

  // Every line written so far, "\n" included.
  [[nodiscard]] std::vector<std::string> Records() const { return sink_->Records(); }

 private:
  std::shared_ptr<MemorySink> sink_;
  std::shared_ptr<Logger> previous_;
};

}  // namespace pomly::log
