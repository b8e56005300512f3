// The grammar of the date reader. Each form is tried on its own from the first
// token and must use up the whole text; the first one that does decides.
#include "internal/dateparse/dateparse.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "internal/dateparse/calendar.h"
#include "internal/dateparse/tokens.h"
#include "internal/dateparse/words.h"
#include "internal/errors/error.h"
#include "internal/timeutil/calendar.h"

namespace pomly::dateparse {

namespace {

using timeutil::Instant;
using timeutil::Zone;

// ---- Times of day ----

// "am" / "pm" / "a.m." / "p.m.": the hours to add to a 12-hour clock reading.
std::optional<int> meridiem(Cursor& cur) {
  if (cur.TakeWord("am")) return 0;
  if (cur.TakeWord("pm")) return 12;
  return Attempt(cur, [](Cursor& c) -> std::optional<int> {
    std::optional<int> half;
    if (c.TakeWord("a")) half = 0;
    if (!half && c.TakeWord("p")) half = 12;
    if (!half || !c.TakePunct('.', true) || !c.NextGlued() || !c.TakeWord("m")) {
      return std::nullopt;
    }
    (void)c.TakePunct('.', true);
    return half;
  });
}

// H:MM, H:MM:SS, H:MM:SS.fraction, each with an optional am/pm, or H am/pm.
std::optional<TimeOfDay> timeOfDay(Cursor& cur) {
  return Attempt(cur, [](Cursor& c) -> std::optional<TimeOfDay> {
    const std::optional<int64_t> hour = c.TakeNumber(1, 2, false);
    if (!hour) return std::nullopt;
    TimeOfDay t{static_cast<int>(*hour), 0, 0, 0};
    bool clock = false;
    if (c.TakePunct(':', true)) {
      const std::optional<int64_t> minute = c.TakeNumber(2, 2, true);
      if (!minute) return std::nullopt;
      t.minute = static_cast<int>(*minute);
      clock = true;
      if (c.TakePunct(':', true)) {
        const std::optional<int64_t> second = c.TakeNumber(2, 2, true);
        if (!second) return std::nullopt;
        t.second = static_cast<int>(*second);
        if (c.TakePunct('.', true)) {
          size_t digits = 0;
          const std::optional<int64_t> fraction = c.TakeNumber(1, 9, true, &digits);
          if (!fraction) return std::nullopt;
          int64_t nanos = *fraction;
          for (size_t i = digits; i < 9; ++i) nanos *= 10;
          t.nanos = static_cast<int32_t>(nanos);
        }
      }
    }
    const std::optional<int> half = meridiem(c);
    if (half) {
      if (t.hour < 1 || t.hour > 12) return std::nullopt;
      t.hour = t.hour % 12 + *half;
    } else if (!clock || t.hour > 23) {
      return std::nullopt;
    }
    if (t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
  });
}

// Z, UTC, GMT, ±hh, ±hh:mm, ±hhmm: seconds east of UTC.
std::optional<int32_t> zoneOffset(Cursor& cur) {
  if (cur.TakeWord("z") || cur.TakeWord("utc") || cur.TakeWord("gmt")) return 0;
  return Attempt(cur, [](Cursor& c) -> std::optional<int32_t> {
    int sign = 0;
    if (c.TakePunct('+', false)) sign = 1;
    if (sign == 0 && c.TakePunct('-', false)) sign = -1;
    if (sign == 0) return std::nullopt;
    size_t digits = 0;
    const std::optional<int64_t> value = c.TakeNumber(1, 4, true, &digits);
    if (!value || digits == 3) return std::nullopt;
    int64_t hours = digits == 4 ? *value / 100 : *value;
    int64_t minutes = digits == 4 ? *value % 100 : 0;
    if (digits <= 2 && c.TakePunct(':', true)) {
      const std::optional<int64_t> m = c.TakeNumber(2, 2, true);
      if (!m) return std::nullopt;
      minutes = *m;
    }
    if (hours > 23 || minutes > 59) return std::nullopt;
    return static_cast<int32_t>(sign * (hours * 3600 + minutes * 60));
  });
}

// A time of day with an optional zone after it.
struct ZonedTime {
  TimeOfDay time;
  std::optional<int32_t> offset;
};

std::optional<ZonedTime> zonedTime(Cursor& cur) {
  return Attempt(cur, [](Cursor& c) -> std::optional<ZonedTime> {
    const std::optional<TimeOfDay> t = timeOfDay(c);
    if (!t) return std::nullopt;
    return ZonedTime{*t, zoneOffset(c)};
  });
}

// The instant of date and time, read in the zone given with the time or else
// in the local zone, and expressed in the local zone.
Instant localInstant(const Date& d, const ZonedTime& t) {
  if (t.offset) return At(d, t.time, Zone::Fixed(*t.offset)).Local();
  return At(d, t.time, Zone::Local());
}

// ---- Dates ----

// YYYY-MM-DD, YYYY/MM/DD, YYYY.MM.DD.
std::optional<Date> yearFirstDate(Cursor& c) {
  const std::optional<int64_t> year = c.TakeNumber(4, 4, false);
  if (!year) return std::nullopt;
  char sep = 0;
  for (char s : {'-', '/', '.'}) {
    if (c.TakePunct(s, true)) {
      sep = s;
      break;
    }
  }
  if (sep == 0) return std::nullopt;
  const std::optional<int64_t> month = c.TakeNumber(1, 2, true);
  if (!month || !c.TakePunct(sep, true)) return std::nullopt;
  const std::optional<int64_t> day = c.TakeNumber(1, 2, true);
  if (!day) return std::nullopt;
  return Date{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
}

// MM/DD/YYYY.
std::optional<Date> monthFirstNumericDate(Cursor& c) {
  const std::optional<int64_t> month = c.TakeNumber(1, 2, false);
  if (!month || !c.TakePunct('/', true)) return std::nullopt;
  const std::optional<int64_t> day = c.TakeNumber(1, 2, true);
  if (!day || !c.TakePunct('/', true)) return std::nullopt;
  const std::optional<int64_t> year = c.TakeNumber(4, 4, true);
  if (!year) return std::nullopt;
  return Date{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
}

// A day of the month with an optional ordinal ending: 10, 10th, 1st.
std::optional<int> dayOfMonth(Cursor& c) {
  const std::optional<int64_t> day = c.TakeNumber(1, 2, false);
  if (!day) return std::nullopt;
  (void)Attempt(c, [](Cursor& s) {
    return s.NextGlued() &&
           (s.TakeWord("st") || s.TakeWord("nd") || s.TakeWord("rd") || s.TakeWord("th"));
  });
  return static_cast<int>(*day);
}

// [,] YYYY after a written date; the current year when absent.
int optionalYear(Cursor& c, int current_year) {
  const std::optional<int64_t> year = Attempt(c, [](Cursor& s) {
    (void)s.TakePunct(',', false);
    return s.TakeNumber(4, 4, false);
  });
  return year ? static_cast<int>(*year) : current_year;
}

// March 10[, 2024] and 10 March [2024] (also "10th of March").
std::optional<Date> writtenDate(Cursor& c, int current_year) {
  if (const std::optional<int> month = TakeMonth(c)) {
    const std::optional<int> day = dayOfMonth(c);
    if (!day) return std::nullopt;
    return Date{optionalYear(c, current_year), *month, *day};
  }
  const std::optional<int> day = dayOfMonth(c);
  if (!day) return std::nullopt;
  (void)c.TakeWord("of");
  const std::optional<int> month = TakeMonth(c);
  if (!month) return std::nullopt;
  return Date{optionalYear(c, current_year), *month, *day};
}

std::optional<Date> date(Cursor& cur, int current_year) {
  for (auto form : {yearFirstDate, monthFirstNumericDate}) {
    if (std::optional<Date> d = Attempt(cur, form)) return d;
  }
  return Attempt(cur, [&](Cursor& c) { return writtenDate(c, current_year); });
}

// ---- Whole texts ----

// A date, optionally followed by [T | at | ,] and a time with its zone.
std::optional<Instant> dateAndTime(Cursor& c, const Instant& now) {
  const std::optional<Date> d = date(c, LocalDate(now).year);
  if (!d || !ValidDate(*d)) return std::nullopt;
  const std::optional<ZonedTime> t = Attempt(c, [](Cursor& s) {
    if (!s.TakeWord("at") && !(s.NextGlued() && s.TakeWord("t"))) (void)s.TakePunct(',', false);
    return zonedTime(s);
  });
  // A date alone is the start of that day, which a clock change may move off
  // 00:00:00 (to the change itself) but never onto the evening before.
  if (!t) return timeutil::DateStart(d->year, d->month, d->day, Zone::Local());
  return localInstant(*d, *t);
}

// [at] <time> alone: today, read in the zone given with the time.
std::optional<Instant> timeToday(Cursor& c, const Instant& now) {
  (void)c.TakeWord("at");
  const std::optional<ZonedTime> t = zonedTime(c);
  if (!t) return std::nullopt;
  const Instant today = t->offset ? now.In(Zone::Fixed(*t->offset)) : now.Local();
  const timeutil::Civil civil = today.ToCivil();
  return localInstant(Date{civil.year, civil.month, civil.day}, *t);
}

// now moved by days calendar days; at the given time of day when there is one.
std::optional<Instant> dayShift(const Instant& now, int64_t days,
                                const std::optional<TimeOfDay>& at) {
  if (!at) return Move(now, Span{0, days, 0});
  const std::optional<Date> d = AddDays(LocalDate(now), days);
  if (!d) return std::nullopt;
  return At(*d, *at, Zone::Local());
}

std::optional<int> dayWord(Cursor& c) {
  if (c.TakeWord("today")) return 0;
  if (c.TakeWord("yesterday")) return -1;
  if (c.TakeWord("tomorrow")) return 1;
  return std::nullopt;
}

// [at] <time>, after a day word or weekday.
std::optional<TimeOfDay> atTime(Cursor& cur) {
  return Attempt(cur, [](Cursor& c) {
    (void)c.TakeWord("at");
    return timeOfDay(c);
  });
}

// now | today | yesterday | tomorrow [[at] <time>] | <time> today|yesterday|tomorrow
std::optional<Instant> namedDay(Cursor& c, const Instant& now) {
  if (c.TakeWord("now")) return now.Local();
  std::optional<TimeOfDay> at = Attempt(c, timeOfDay);
  const std::optional<int> days = dayWord(c);
  if (!days) return std::nullopt;
  if (!at) at = atTime(c);
  return dayShift(now, *days, at);
}

// last|next <weekday> [[at] <time>]
std::optional<Instant> nearWeekday(Cursor& c, const Instant& now) {
  int direction = 0;
  if (c.TakeWord("last")) direction = -1;
  if (direction == 0 && c.TakeWord("next")) direction = 1;
  if (direction == 0) return std::nullopt;
  const std::optional<int> weekday = TakeWeekday(c);
  if (!weekday) return std::nullopt;
  const int today = now.Local().Weekday();
  int days = direction < 0 ? (today - *weekday + 7) % 7 : (*weekday - today + 7) % 7;
  if (days == 0) days = 7;
  return dayShift(now, direction * days, atTime(c));
}

// Adds count units to span; false when the total no longer fits.
bool addUnits(Span& span, int64_t count, Unit u) {
  int64_t* field = &span.nanos;
  int64_t per = 0;
  switch (u) {
    case Unit::kSecond:
      per = 1'000'000'000;
      break;
    case Unit::kMinute:
      per = 60'000'000'000;
      break;
    case Unit::kHour:
      per = 3'600'000'000'000;
      break;
    case Unit::kDay:
      field = &span.days, per = 1;
      break;
    case Unit::kWeek:
      field = &span.days, per = 7;
      break;
    case Unit::kMonth:
      field = &span.months, per = 1;
      break;
    case Unit::kYear:
      field = &span.months, per = 12;
      break;
  }
  int64_t amount = 0;
  int64_t sum = 0;
  if (__builtin_mul_overflow(count, per, &amount) || __builtin_add_overflow(*field, amount, &sum)) {
    return false;
  }
  *field = sum;
  return true;
}

// <count> <unit> ([,|and] <count> <unit>)*, count a number or "a"/"an".
std::optional<Span> spanList(Cursor& cur) {
  Span span;
  bool any = false;
  for (;;) {
    const bool taken = Attempt(cur, [&](Cursor& c) {
      if (any && !c.TakePunct(',', false)) (void)c.TakeWord("and");
      std::optional<int64_t> count = c.TakeNumber(1, 18, false);
      if (!count && (c.TakeWord("a") || c.TakeWord("an"))) count = 1;
      if (!count) return false;
      const std::optional<Unit> u = TakeUnit(c);
      return u && addUnits(span, *count, *u);
    });
    if (!taken) break;
    any = true;
  }
  if (!any) return std::nullopt;
  return span;
}

Span negate(const Span& s) { return Span{-s.months, -s.days, -s.nanos}; }

// in <spans> | <spans> ago | last|next <unit>
std::optional<Instant> relative(Cursor& c, const Instant& now) {
  if (c.TakeWord("in")) {
    const std::optional<Span> span = spanList(c);
    if (!span) return std::nullopt;
    return Move(now, *span);
  }
  int direction = 0;
  if (c.TakeWord("last")) direction = -1;
  if (direction == 0 && c.TakeWord("next")) direction = 1;
  if (direction != 0) {
    const std::optional<Unit> u = TakeUnit(c);
    Span span;
    if (!u || !addUnits(span, direction, *u)) return std::nullopt;
    return Move(now, span);
  }
  const std::optional<Span> span = spanList(c);
  if (!span || !c.TakeWord("ago")) return std::nullopt;
  return Move(now, negate(*span));
}

}  // namespace

Instant Parse(std::string_view text, const Instant& now) {
  const std::vector<Token> tokens = Tokenize(text);
  using Form = std::optional<Instant> (*)(Cursor&, const Instant&);
  for (Form form : {namedDay, nearWeekday, relative, dateAndTime, timeToday}) {
    Cursor cur(tokens);
    const std::optional<Instant> result = form(cur, now);
    if (result && cur.AtEnd()) return *result;
  }
  throw Error(fmt::format("failed to parse \"{}\": unknown format", text), Code::kInvalid);
}

Instant FromStr(std::string_view text, const timeutil::Clock& clock) {
  return Parse(text, clock.Now());
}

}  // namespace pomly::dateparse
