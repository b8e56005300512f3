#include "internal/ui/output.h"

#include <atomic>
#include <iostream>
#include <mutex>

#include "internal/ui/color.h"

namespace pomly::ui {
namespace {

std::atomic<std::ostream*> g_sink{nullptr};

std::mutex& writeMutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

std::ostream& Out() {
  std::ostream* sink = g_sink.load();
  return sink != nullptr ? *sink : std::cout;
}

void SetOutput(std::ostream* out) { g_sink.store(out); }

ScopedOutput::ScopedOutput(std::ostream& out) : previous_(g_sink.load()) { SetOutput(&out); }

ScopedOutput::~ScopedOutput() { SetOutput(previous_); }

void Write(std::string_view text) {
  std::lock_guard lock(writeMutex());
  std::ostream& out = Out();
  if (Plain()) {
    out << StripSgr(text);
  } else {
    out << text;
  }
  out.flush();
}

}  // namespace pomly::ui
