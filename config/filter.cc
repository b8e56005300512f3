#include "config/filter.h"

#include <array>
#include <string_view>

#include "internal/dateparse/dateparse.h"
#include "internal/errors/error.h"
#include "internal/models/tag_list.h"
#include "internal/timeutil/calendar.h"
#include "internal/timeutil/period.h"

namespace pomly::config {

namespace {

using timeutil::Instant;

// White space as Unicode defines it, in UTF-8: a period typed with a
// no-break space around it is still the period.
constexpr std::array<std::string_view, 25> kSpaces = {
    " ",
    "\t",
    "\n",
    "\v",
    "\f",
    "\r",
    "\xc2\x85",
    "\xc2\xa0",
    "\xe1\x9a\x80",
    "\xe2\x80\x80",
    "\xe2\x80\x81",
    "\xe2\x80\x82",
    "\xe2\x80\x83",
    "\xe2\x80\x84",
    "\xe2\x80\x85",
    "\xe2\x80\x86",
    "\xe2\x80\x87",
    "\xe2\x80\x88",
    "\xe2\x80\x89",
    "\xe2\x80\x8a",
    "\xe2\x80\xa8",
    "\xe2\x80\xa9",
    "\xe2\x80\xaf",
    "\xe2\x81\x9f",
    "\xe3\x80\x80",
};

size_t spaceAtStart(std::string_view s) {
  for (std::string_view sp : kSpaces) {
    if (s.starts_with(sp)) return sp.size();
  }
  return 0;
}

size_t spaceAtEnd(std::string_view s) {
  for (std::string_view sp : kSpaces) {
    if (s.ends_with(sp)) return sp.size();
  }
  return 0;
}

std::string_view trimSpace(std::string_view s) {
  while (size_t n = spaceAtStart(s)) s.remove_prefix(n);
  while (size_t n = spaceAtEnd(s)) s.remove_suffix(n);
  return s;
}

}  // namespace

FilterConfig SetFilterConfig(const FilterFlags& flags, const timeutil::Clock& clock) {
  const Instant now = clock.Now().StripMonotonic();
  FilterConfig filter;
  filter.tags = models::ParseTags(flags.tag, models::TagSpaces::kKeep);

  const std::string_view period = trimSpace(flags.period);
  if (!period.empty()) {
    const std::optional<timeutil::Period> p = timeutil::PeriodFromName(period);
    if (!p) throw Error("please provide a valid time period", Code::kInvalid);
    const timeutil::TimeRange range = timeutil::GetTimeRange(*p, now.Local());
    filter.start_time = range.start;
    filter.end_time = range.end;
    return filter;
  }

  if (!flags.start.empty()) filter.start_time = dateparse::Parse(flags.start, now);
  // Without an end the range reaches the present, or for a start that lies in
  // the future, the end of the start's day.
  filter.end_time = now.After(filter.start_time) ? now : timeutil::RoundToEnd(filter.start_time);
  if (!flags.end.empty()) filter.end_time = dateparse::Parse(flags.end, now);

  if (filter.start_time.IsZero()) {
    throw Error("please provide a valid start date", Code::kInvalid);
  }
  // Whole seconds only: an end less than a second before the start passes.
  const int64_t seconds = filter.end_time.Sub(filter.start_time).count() / 1'000'000'000;
  if (seconds < 0) throw Error("the start time must be earlier than the end time", Code::kInvalid);
  return filter;
}

FilterConfig Filter(const FilterFlags& flags, const timeutil::Clock& clock) {
  try {
    return SetFilterConfig(flags, clock);
  } catch (const Error& err) {
    throw Fatal(err.what());
  }
}

}  // namespace pomly::config
