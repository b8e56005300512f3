// The RFC 3339 texts of instants: the key and record form (with a fraction of
// up to nine digits, trailing zeros dropped), the form without a fraction, and
// the one reader of both.
#include "internal/timeutil/rfc3339.h"

#include <date/date.h>
#include <fmt/format.h>

#include <cstring>

#include "internal/errors/error.h"
#include "internal/text/digits.h"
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

[[noreturn]] void fail(std::string_view text, std::string_view why) {
  throw Errorf(Code::kInvalid, "invalid time \"{}\": {}", text, why);
}

constexpr std::string_view kWantedForm =
    "expected the form YYYY-MM-DDThh:mm:ss[.fraction] followed by Z or +hh:mm";

}  // namespace

std::string FormatRFC3339Nano(const Instant& t) { return format(t, true); }

std::string FormatRFC3339(const Instant& t) { return format(t, false); }

RFC3339Reading ReadRFC3339(std::string_view text, RFC3339DateMemo* memo) {
  RFC3339Reading r;
  // The fixed part, "YYYY-MM-DDThh:mm:ss"; a date the memo holds is known
  // to be a real one.
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool memo_date = memo != nullptr && memo->set && text.size() >= sizeof memo->text &&
                         std::memcmp(p, memo->text, sizeof memo->text) == 0;
  int century = 0, year = 0, month = 1, day = 1, hour, minute, second;
  if (text.size() < 19 ||
      (!memo_date &&
       (!text::TwoDigits(p, century) || !text::TwoDigits(p + 2, year) || p[4] != '-' ||
        !text::TwoDigits(p + 5, month) || p[7] != '-' || !text::TwoDigits(p + 8, day))) ||
      (p[10] != 'T' && p[10] != 't') || !text::TwoDigits(p + 11, hour) || p[13] != ':' ||
      !text::TwoDigits(p + 14, minute) || p[16] != ':' || !text::TwoDigits(p + 17, second)) {
    r.problem = kWantedForm;
    return r;
  }
  year += century * 100;
  bool canonical = p[10] == 'T';
  p += 19;
  int64_t nanos = 0;
  if (p < end && *p == '.') {
    int digits = 0;
    p = text::ScanFraction(p + 1, end, nanos, digits);
    if (digits == 9 && p < end && *p >= '0' && *p <= '9') {
      r.problem = "more than nine fraction digits";
      return r;
    }
    if (digits == 0) {
      r.problem = kWantedForm;
      return r;
    }
    // The writer drops trailing zeros, and writes no fraction for none.
    canonical = canonical && p[-1] != '0';
  }
  bool utc = false;
  int32_t offset = 0;
  if (p < end && (*p == 'Z' || *p == 'z')) {
    utc = true;
    canonical = canonical && *p == 'Z';
    ++p;
  } else if (p < end && (*p == '+' || *p == '-')) {
    int oh, om;
    if (end - p < 6 || !text::TwoDigits(p + 1, oh) || p[3] != ':' || !text::TwoDigits(p + 4, om)) {
      r.problem = kWantedForm;
      return r;
    }
    if (oh > 23 || om > 59) {
      r.problem = "zone offset out of range";
      return r;
    }
    offset = (oh * 60 + om) * 60 * (*p == '-' ? -1 : 1);
    // A zero offset is written "Z".
    canonical = canonical && offset != 0;
    p += 6;
  } else {
    r.problem = kWantedForm;
    return r;
  }
  r.size = static_cast<size_t>(p - text.data());
  // A remembered date was checked when it was remembered.
  if (!memo_date && (month < 1 || month > 12)) {
    r.problem = "month out of range";
  } else if (!memo_date && (day < 1 || day > DaysInMonth(year, month))) {
    r.problem = "day out of range";
  } else if (hour > 23) {
    r.problem = "hour out of range";
  } else if (minute > 59) {
    r.problem = "minute out of range";
  } else if (second > 59) {
    r.problem = "second out of range";
  }
  if (!r.problem.empty()) return r;
  r.canonical = canonical;
  int64_t days;
  if (memo_date) {
    days = memo->days;
  } else {
    days = date::sys_days(date::year{year} / month / day).time_since_epoch().count();
    if (memo != nullptr) {
      std::memcpy(memo->text, text.data(), sizeof memo->text);
      memo->days = days;
      memo->set = true;
    }
  }
  r.time.unix_seconds = days * 86'400 + hour * 3600 + minute * 60 + second - offset;
  r.time.nanos = static_cast<int32_t>(nanos);
  r.time.offset = offset;
  r.time.utc = utc;
  return r;
}

Instant WrittenTime::ToInstant() const {
  if (utc) return Instant::FromUnix(unix_seconds, nanos, Zone::UTC());
  const bool local = LocalOffsetAt(unix_seconds) == offset;
  return Instant::FromUnix(unix_seconds, nanos, local ? Zone::Local() : Zone::Fixed(offset));
}

Instant ParseRFC3339(std::string_view text) {
  const RFC3339Reading r = ReadRFC3339(text);
  // Text after a time in the right form is named before a field out of range.
  if (r.size != 0 && r.size != text.size()) fail(text, kWantedForm);
  if (!r.problem.empty()) fail(text, r.problem);
  return r.time.ToInstant();
}

}  // namespace pomly::timeutil
