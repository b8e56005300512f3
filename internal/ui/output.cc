#include "internal/ui/output.h"

#include <atomic>
#include <iostream>
#include <mutex>

#include "internal/ui/color.h"

namespace pomly::ui {
namespace {

std::atomic<std::ostream*> g_sink{nullptr};
// The sink on which a transient line is showing, or null. Guarded by writeMutex.
std::ostream* g_transient = nullptr;

std::mutex& writeMutex() {
  static std::mutex mu;
  return mu;
}

// Called with writeMutex held.
void eraseTransientOn(std::ostream& out) {
  if (g_transient != &out) return;
  out << kEraseLine;
  g_transient = nullptr;
}

void writeOn(std::ostream& out, std::string_view text) {
  if (Plain()) {
    out << StripSgr(text);
  } else {
    out << text;
  }
  out.flush();
}

}  // namespace

std::ostream& Out() {
  std::ostream* sink = g_sink.load();
  return sink != nullptr ? *sink : std::cout;
}

void SetOutput(std::ostream* out) {
  std::lock_guard lock(writeMutex());
  g_sink.store(out);
  // A transient line left on the previous sink is that sink's business now;
  // forgetting it also keeps a stream that is about to go away from being
  // mistaken for a later one at the same address.
  g_transient = nullptr;
}

ScopedOutput::ScopedOutput(std::ostream& out) : previous_(g_sink.load()) { SetOutput(&out); }

ScopedOutput::~ScopedOutput() { SetOutput(previous_); }

void Write(std::string_view text) {
  std::lock_guard lock(writeMutex());
  std::ostream& out = Out();
  eraseTransientOn(out);
  writeOn(out, text);
}

void WriteTransient(std::string_view text) {
  std::lock_guard lock(writeMutex());
  std::ostream& out = Out();
  writeOn(out, text);
  g_transient = &out;
}

void EraseTransient() {
  std::lock_guard lock(writeMutex());
  std::ostream& out = Out();
  eraseTransientOn(out);
  out.flush();
}

}  // namespace pomly::ui
