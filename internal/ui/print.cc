/*
 * Builds labelled lines and sends them to the sink. One State, created on first use, holds plain
 * mode, the dark theme flag and a style slot per level. SetPlain and SetStyle change it; Sprint
 * copies the slot it needs and builds the text, which Print and Println hand to Write in one call.
 * Plain mode is atomic, so Write can read it under its own lock without taking the state's mutex.
 */
#include "internal/ui/print.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "internal/platform/env.h"
#include "internal/text/text.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "internal/ui/width.h"

namespace pomly::ui {
namespace {

// Must equal the number of Level enumerators: kDebug is 0 and kFatal 5, and a level's value
// indexes the slots without a bounds check.
constexpr size_t kLevels = 6;

// One style per level, plus whether its label was set while plain mode was on.
struct StyleSlot {
  LineStyle style;
  bool set_in_plain = false;
};

bool plainFromEnvironment() {
  return platform::GetEnv("NO_COLOR").has_value() || platform::GetEnv("POMLY_NO_COLOR").has_value();
}

std::array<StyleSlot, kLevels> standardSlots(bool plain) {
  std::array<StyleSlot, kLevels> slots;
  for (size_t i = 0; i < kLevels; ++i) {
    slots[i].style = StandardStyle(static_cast<Level>(i));
    if (plain) slots[i].style.label.clear();
  }
  return slots;
}

// The presentation state: plain mode, dark theme and the line styles. Written
// once before other threads start; guarded anyway so readers never tear.
struct State {
  std::mutex mu;
  std::atomic<bool> plain{plainFromEnvironment()};
  std::atomic<bool> dark{false};
  // Declared after plain because members initialise in declaration order and this one reads plain.
  std::array<StyleSlot, kLevels> slots = standardSlots(plain.load());
};

State& state() {
  static State s;
  return s;
}

StyleSlot slotOf(Level level) {
  State& s = state();
  std::lock_guard lock(s.mu);
  return s.slots[static_cast<size_t>(level)];
}

// Splits message into lines, dropping one final newline (reported by the flag).
std::vector<std::string_view> messageLines(std::string_view message, bool& final_newline) {
  final_newline = !message.empty() && message.back() == '\n';
  if (final_newline) message.remove_suffix(1);
  // The views point into the caller's text. "one\ntwo\n" gives "one" and "two"; an empty message
  // still gives one empty line, so its label is printed.
  std::vector<std::string_view> lines;
  while (true) {
    size_t nl = message.find('\n');
    lines.push_back(message.substr(0, nl));
    if (nl == std::string_view::npos) break;
    message.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

// Turning it on empties every label, so only one given to SetStyle afterwards is printed. Turning
// it off does not bring labels back: they stay empty until SetStyle or ResetForTesting.
void SetPlain(bool plain) {
  State& s = state();
  std::lock_guard lock(s.mu);
  s.plain.store(plain);
  if (plain) {
    for (StyleSlot& slot : s.slots) {
      slot.style.label.clear();
      slot.set_in_plain = false;
    }
  }
}

bool Plain() { return state().plain.load(); }

void SetDarkTheme(bool dark) { state().dark.store(dark); }

bool DarkTheme() { return state().dark.load(); }

// Ignores the environment, so tests start in colour even under NO_COLOR. SetOutput takes the
// output lock while the state's mutex is held, so code holding the output lock must not wait for
// this mutex.
void ResetForTesting() {
  State& s = state();
  std::lock_guard lock(s.mu);
  s.plain.store(false);
  s.dark.store(false);
  s.slots = standardSlots(false);
  SetOutput(nullptr);
}

LineStyle StandardStyle(Level level) {
  switch (level) {
    case Level::kDebug:
      return {" DEBUG ", "30;100", "90"};
    case Level::kInfo:
      return {"INFO", "30;46", "96"};
    case Level::kSuccess:
      return {"SUCCESS", "30;42", "32"};
    case Level::kWarning:
      return {"WARNING", "30;43", "33"};
    case Level::kError:
      return {" ERROR ", "30;101", "91"};
    case Level::kFatal:
      return {" FATAL ", "30;101", "91"};
  }
  return {};
}

LineStyle RestyledErrorStyle() { return {"ERROR", "41;30", "31"}; }

LineStyle UpdateNoticeStyle() { return {"UPDATE AVAILABLE", "43;30", "33"}; }

void SetStyle(Level level, LineStyle style) {
  State& s = state();
  std::lock_guard lock(s.mu);
  StyleSlot& slot = s.slots[static_cast<size_t>(level)];
  slot.style = std::move(style);
  slot.set_in_plain = s.plain.load();
}

LineStyle Style(Level level) { return slotOf(level).style; }

std::string Sprint(Level level, std::string_view message) {
  const StyleSlot slot = slotOf(level);
  const LineStyle& style = slot.style;
  bool final_newline = false;
  std::vector<std::string_view> lines = messageLines(message, final_newline);
  std::string out;

  if (Plain()) {
    // No escape sequences; a label set after the switch is written as "LABEL: ".
    std::string_view label = text::TrimSpace(style.label);
    std::string indent;
    if (slot.set_in_plain && !label.empty()) {
      out = fmt::format("{}: ", label);
      // Lines up later lines with the message: "UPDATE AVAILABLE" takes 16 columns, plus 2 for the
      // colon and space, so 18 spaces.
      indent.assign(DisplayWidth(label) + 2, ' ');
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out += "\n" + indent;
      out += StripSgr(lines[i]);
    }
  } else if (style.label.empty()) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out += '\n';
      out += Colorize(style.message_codes, lines[i]);
    }
  } else {
    const std::string block = Colorize(style.label_codes, fmt::format(" {} ", style.label));
    // Measured in columns, not bytes, so the block also fits a label with wide characters. " ERROR
    // " is 7 columns, plus 2 makes 9.
    const std::string continuation =
        Colorize(style.label_codes, std::string(DisplayWidth(style.label) + 2, ' '));
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out += '\n';
      out += i == 0 ? block : continuation;
      out += ' ';
      out += Colorize(style.message_codes, lines[i]);
    }
  }
  if (final_newline) out += '\n';
  return out;
}

void Print(Level level, std::string_view message) { Write(Sprint(level, message)); }

// The newline joins the text before the single Write, so another thread's output can't come
// between them. A message that already ends in a newline is followed by an empty line.
void Println(Level level, std::string_view message) { Write(Sprint(level, message) + "\n"); }

void PrintDebug(std::string_view message) { Println(Level::kDebug, message); }
void PrintInfo(std::string_view message) { Println(Level::kInfo, message); }
void PrintSuccess(std::string_view message) { Println(Level::kSuccess, message); }
void PrintWarning(std::string_view message) { Println(Level::kWarning, message); }
void PrintError(std::string_view message) { Println(Level::kError, message); }
void PrintFatal(std::string_view message) { Println(Level::kFatal, message); }

}  // namespace pomly::ui
