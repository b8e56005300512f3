/*
 * Writes an instant as English text from the civil fields of its own zone. Format walks a pattern
 * once and appends each directive's value; the two clock functions just hand it fixed patterns.
 * FormatDateTime12 overwrites a fixed-width template instead, and falls back to Format for years
 * that don't fit.
 */
#include "internal/timeutil/format.h"

#include <fmt/format.h>

#include "internal/timeutil/calendar.h"

namespace pomly::timeutil {
namespace {

// Hours 0 and 12 both read 12, and 13 reads 1.
int hour12(int hour) {
  const int h = hour % 12;
  return h == 0 ? 12 : h;
}

}  // namespace

std::string FormatClock24(const Instant& t) { return Format(t, "%H:%M:%S"); }

std::string FormatClock12(const Instant& t) { return Format(t, "%I:%M:%S %p"); }

std::string FormatDateTime12(const Instant& t, bool with_seconds) {
  const Civil c = t.ToCivil();
  // The template holds four year digits, and two() is right only for 0 to 99; year 12024 would
  // pass it 120.
  if (c.year < 0 || c.year > 9999) {
    return Format(t, with_seconds ? "%b %d, %Y %I:%M:%S %p" : "%b %d, %Y %I:%M %p");
  }
  auto two = [](char* at, int v) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  std::string out = with_seconds ? "Mmm DD, YYYY HH:MM:SS AM" : "Mmm DD, YYYY HH:MM AM";
  // Replaces three characters with three, so the fixed positions below stay valid.
  out.replace(0, 3, MonthName(c.month).substr(0, 3));
  two(&out[4], c.day);
  two(&out[8], c.year / 100);
  two(&out[10], c.year % 100);
  two(&out[13], hour12(c.hour));
  two(&out[16], c.minute);
  if (with_seconds) two(&out[19], c.second);
  // Counted from the end, so it finds the A of "AM" in both templates.
  if (c.hour >= 12) out[out.size() - 2] = 'P';
  return out;
}

std::string Format(const Instant& t, std::string_view pattern) {
  const Civil c = t.ToCivil();
  std::string out;
  auto it = std::back_inserter(out);
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A lone % at the end has no directive after it and is copied.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    const char d = pattern[++i];
    switch (d) {
      case 'Y':
        // The width is a minimum, so 12024 keeps all five digits.
        fmt::format_to(it, "{:04}", c.year);
        break;
      case 'm':
        fmt::format_to(it, "{:02}", c.month);
        break;
      case 'd':
        fmt::format_to(it, "{:02}", c.day);
        break;
      case 'H':
        fmt::format_to(it, "{:02}", c.hour);
        break;
      case 'I':
        fmt::format_to(it, "{:02}", hour12(c.hour));
        break;
      case 'p':
        out += c.hour < 12 ? "AM" : "PM";
        break;
      case 'M':
        fmt::format_to(it, "{:02}", c.minute);
        break;
      case 'S':
        fmt::format_to(it, "{:02}", c.second);
        break;
      case 'b':
        out += MonthName(c.month).substr(0, 3);
        break;
      case 'B':
        out += MonthName(c.month);
        break;
      case 'a':
        out += WeekdayName(c.weekday).substr(0, 3);
        break;
      case 'A':
        out += WeekdayName(c.weekday);
        break;
      case '%':
        out += '%';
        break;
      default:
        out += '%';
        out += d;
    }
  }
  return out;
}

}  // namespace pomly::timeutil
