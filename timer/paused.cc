// Listing paused timers, asking the user which one to resume or which to
// delete, and deleting them.
#include "timer/paused.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "internal/errors/error.h"
#include "internal/text/text.h"
#include "internal/timeutil/format.h"
#include "internal/ui/output.h"

namespace pomly::timer {
namespace {

constexpr std::string_view kSessionMissing = "session missing";
constexpr std::string_view kSettingsMissing = "settings missing";

enum class ParseResult { kOk, kSyntax, kRange };

// A decimal integer: an optional sign and at least one digit, nothing else.
ParseResult parseInt(std::string_view s, int64_t& out) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return ParseResult::kSyntax;
  }
  // Read the magnitude as unsigned so that the lowest int64 still fits.
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  (void)end;
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  if (ec != std::errc() || magnitude > kMax + (negative ? 1 : 0)) return ParseResult::kRange;
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return ParseResult::kOk;
}

// Shows prompt after saving the cursor position and reads one answer.
std::string ask(std::string_view prompt, ui::LineReader& in) {
  ui::Write(fmt::format("\x1b[s{}", prompt));
  std::optional<std::string> line = in.ReadLine();
  if (!line) throw Error(std::string(kErrInputEnded), Code::kIo);
  return std::string(text::TrimSpace(*line));
}

// The timer's tags for a table cell, their control characters shown rather
// than sent to the terminal.
std::string joinTags(const std::optional<models::TimerConfig>& opts) {
  std::string out;
  if (!opts || !opts->tags) return out;
  for (size_t i = 0; i < opts->tags->size(); ++i) {
    if (i > 0) out += ", ";
    out += ui::CellText((*opts->tags)[i]);
  }
  return out;
}

// "2/4 -> 12:34", "2/4 -> completed", or the reason it can't be resumed.
std::string cycleCell(const PausedTimer& p, const timeutil::Clock& clock) {
  const int64_t interval = p.timer.opts ? p.timer.opts->long_break_interval : 0;
  const std::string cycle = fmt::format("{}/{}", p.timer.work_cycle, interval);
  if (std::string_view reason = p.Unresumable(); !reason.empty()) {
    return fmt::format("{} -> {}", cycle, reason);
  }
  // The session as it would be resumed now; nothing of this is stored.
  Session s = FromDBModel(*p.session);
  s.SetEndTime(clock);
  const Remainder r = s.Remaining(clock);
  if (r.t < 1) return fmt::format("{} -> completed", cycle);
  return fmt::format("{} -> {:02d}:{:02d}", cycle, r.m, r.s);
}

}  // namespace

std::string_view PausedTimer::Unresumable() const {
  if (!session) return kSessionMissing;
  if (!timer.opts) return kSettingsMissing;
  return {};
}

std::vector<PausedTimer> getTimerSessions(store::DB& db) {
  std::vector<PausedTimer> out;
  for (models::Timer& t : db.RetrievePausedTimers()) {
    PausedTimer p{std::move(t), std::nullopt};
    // The store gives an empty record (zero start) for a key it doesn't hold.
    models::Session s = db.GetSession(p.timer.session_key);
    if (!s.start_time.IsZero()) p.session = std::move(s);
    out.push_back(std::move(p));
  }
  std::stable_sort(out.begin(), out.end(), [](const PausedTimer& a, const PausedTimer& b) {
    return a.timer.paused_time.After(b.timer.paused_time);
  });
  return out;
}

ui::Table pausedTimersTable(std::span<const PausedTimer> timers, const timeutil::Clock& clock) {
  ui::Table rows;
  rows.reserve(timers.size() + 1);
  rows.push_back({"#", "DATE PAUSED", "DATE STARTED", "CYCLE", "TAGS"});
  for (size_t i = 0; i < timers.size(); ++i) {
    const PausedTimer& p = timers[i];
    rows.push_back({std::to_string(i + 1), timeutil::FormatDateTime12(p.timer.paused_time, true),
                    timeutil::FormatDateTime12(p.timer.start_time, true), cycleCell(p, clock),
                    joinTags(p.timer.opts)});
  }
  return rows;
}

void printPausedTimers(std::span<const PausedTimer> timers, const timeutil::Clock& clock) {
  ui::PrintTable(pausedTimersTable(timers, clock));
}

size_t selectPausedTimer(std::span<const PausedTimer> timers, ui::LineReader& in,
                         const std::function<void(int)>& exit) {
  const std::string answer = ask(kSelectPrompt, in);
  if (answer.empty()) {
    exit(0);
    // exit ends the process; a seam that returns leaves nothing chosen.
    throw Error("no paused timer was chosen");
  }
  int64_t n = 0;
  switch (parseInt(answer, n)) {
    case ParseResult::kOk:
      break;
    case ParseResult::kSyntax:
      throw Errorf(Code::kInvalid, "parsing \"{}\": invalid syntax", answer);
    case ParseResult::kRange:
      throw Errorf(Code::kInvalid, "parsing \"{}\": value out of range", answer);
  }
  if (n < 1 || static_cast<uint64_t>(n) > timers.size()) {
    throw Errorf(Code::kInvalid, "{} is not associated with a session", n);
  }
  return static_cast<size_t>(n - 1);
}

void selectAndDeleteTimers(store::DB& db, std::span<const PausedTimer> timers, ui::LineReader& in) {
  const std::string answer = ask(kDeletePrompt, in);
  if (answer.empty()) throw Error(std::string(kErrDeleteInput), Code::kInvalid);
  std::string_view rest = answer;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    int64_t n = 0;
    // Parts are taken as typed: one with a blank in it is no number.
    if (parseInt(part, n) == ParseResult::kOk && n >= 0 &&
        static_cast<uint64_t>(n) <= timers.size()) {
      if (n == 0) {
        db.DeleteAllTimers();
        return;
      }
      db.DeleteTimer(timers[static_cast<size_t>(n - 1)].timer.start_time);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

void Delete(store::DB& db, ui::LineReader& in, const timeutil::Clock& clock) {
  const std::vector<PausedTimer> timers = getTimerSessions(db);
  printPausedTimers(timers, clock);
  selectAndDeleteTimers(db, timers, in);
}

void overrideOptsOnResume(models::TimerConfig& opts, const config::OverrideFlags& flags) {
  auto named = [](const std::string& name) { return name == "off" ? std::string() : name; };
  if (flags.disable_notification) opts.notify = false;
  if (!flags.sound.empty()) opts.ambient_sound = named(flags.sound);
  if (!flags.break_sound.empty()) opts.break_sound = named(flags.break_sound);
  if (!flags.work_sound.empty()) opts.work_sound = named(flags.work_sound);
  if (!flags.session_cmd.empty()) opts.session_cmd = flags.session_cmd;
}

}  // namespace pomly::timer
