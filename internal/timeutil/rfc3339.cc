// The RFC 3339 texts of instants: the key and record form (with a fraction of
// up to nine digits, trailing zeros dropped) and the form without a fraction.
#include <fmt/format.h>

#include "internal/errors/error.h"
#include "internal/timeutil/calendar.h"
#include "internal/timeutil/instant.h"
#include "internal/timeutil/local_zone.h"

namespace pomly::timeutil {
namespace {

// Appends v as exactly width decimal digits (0 <= v < 10^width).
void appendDigits(std::string& out, int v, int width) {
  char buf[10];
  for (int i = width - 1; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  out.append(buf, static_cast<size_t>(width));
}

void appendOffset(std::string& out, int32_t offset) {
  if (offset == 0) {
    out += 'Z';
    return;
  }
  // Whole minutes only: a zone whose offset has seconds (old local mean
  // times) loses them here, as RFC 3339 has no place for them.
  int32_t minutes = offset / 60;
  if (offset < 0) {
    out += '-';
    minutes = -minutes;
  } else {
    out += '+';
  }
  if (minutes / 60 > 99) {
    fmt::format_to(std::back_inserter(out), "{:02}:{:02}", minutes / 60, minutes % 60);
    return;
  }
  appendDigits(out, minutes / 60, 2);
  out += ':';
  appendDigits(out, minutes % 60, 2);
}

// Written digit by digit: every stored record and key passes through here, and
// a session list of years formats a quarter of a million of them.
std::string format(const Instant& t, bool fraction) {
  const Civil c = t.ToCivil();
  std::string out;
  out.reserve(36);
  if (c.year >= 0 && c.year <= 9999) {
    appendDigits(out, c.year, 4);
  } else {
    fmt::format_to(std::back_inserter(out), "{:04}", c.year);
  }
  out += '-';
  appendDigits(out, c.month, 2);
  out += '-';
  appendDigits(out, c.day, 2);
  out += 'T';
  appendDigits(out, c.hour, 2);
  out += ':';
  appendDigits(out, c.minute, 2);
  out += ':';
  appendDigits(out, c.second, 2);
  if (fraction && c.nanos != 0) {
    // Nine digits with the trailing zeros dropped.
    int nanos = c.nanos;
    int width = 9;
    while (nanos % 10 == 0) {
      nanos /= 10;
      --width;
    }
    out += '.';
    appendDigits(out, nanos, width);
  }
  appendOffset(out, c.offset_seconds);
  return out;
}

// Reads the fixed-width decimal field text[pos, pos+width).
bool readDigits(std::string_view text, size_t pos, size_t width, int& out) {
  if (pos + width > text.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = v;
  return true;
}

bool expect(std::string_view text, size_t pos, char c) {
  return pos < text.size() && text[pos] == c;
}

[[noreturn]] void fail(std::string_view text, std::string_view why) {
  throw Errorf(Code::kInvalid, "invalid time \"{}\": {}", text, why);
}

constexpr std::string_view kWantedForm =
    "expected the form YYYY-MM-DDThh:mm:ss[.fraction] followed by Z or +hh:mm";

}  // namespace

std::string FormatRFC3339Nano(const Instant& t) { return format(t, true); }

std::string FormatRFC3339(const Instant& t) { return format(t, false); }

Instant ParseRFC3339(std::string_view text) {
  int year, month, day, hour, minute, second;
  if (!readDigits(text, 0, 4, year) || !expect(text, 4, '-') || !readDigits(text, 5, 2, month) ||
      !expect(text, 7, '-') || !readDigits(text, 8, 2, day) ||
      !(expect(text, 10, 'T') || expect(text, 10, 't')) || !readDigits(text, 11, 2, hour) ||
      !expect(text, 13, ':') || !readDigits(text, 14, 2, minute) || !expect(text, 16, ':') ||
      !readDigits(text, 17, 2, second)) {
    fail(text, kWantedForm);
  }
  size_t pos = 19;
  int64_t nanos = 0;
  if (expect(text, pos, '.')) {
    size_t digits = 0;
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (++digits > 9) fail(text, "more than nine fraction digits");
      nanos = nanos * 10 + (text[pos] - '0');
      ++pos;
    }
    if (digits == 0) fail(text, kWantedForm);
    for (size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  bool utc = false;
  int32_t offset = 0;
  if (expect(text, pos, 'Z') || expect(text, pos, 'z')) {
    utc = true;
    ++pos;
  } else if (expect(text, pos, '+') || expect(text, pos, '-')) {
    int oh, om;
    if (!readDigits(text, pos + 1, 2, oh) || !expect(text, pos + 3, ':') ||
        !readDigits(text, pos + 4, 2, om)) {
      fail(text, kWantedForm);
    }
    if (oh > 23 || om > 59) fail(text, "zone offset out of range");
    offset = (oh * 60 + om) * 60 * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    fail(text, kWantedForm);
  }
  if (pos != text.size()) fail(text, kWantedForm);
  if (month < 1 || month > 12) fail(text, "month out of range");
  if (day < 1 || day > DaysInMonth(year, month)) fail(text, "day out of range");
  if (hour > 23) fail(text, "hour out of range");
  if (minute > 59) fail(text, "minute out of range");
  if (second > 59) fail(text, "second out of range");

  const Instant fixed = Instant::FromCivil(year, month, day, hour, minute, second, nanos,
                                           utc ? Zone::UTC() : Zone::Fixed(offset));
  if (!utc && LocalOffsetAt(fixed.unix_seconds()) == offset) return fixed.In(Zone::Local());
  return fixed;
}

}  // namespace pomly::timeutil
