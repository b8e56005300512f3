#include "config/filter.h"

#include <string_view>

#include "internal/dateparse/dateparse.h"
#include "internal/errors/error.h"
#include "internal/models/tag_list.h"
#include "internal/text/text.h"
#include "internal/timeutil/calendar.h"
#include "internal/timeutil/period.h"

namespace pomly::config {

namespace {

using timeutil::Instant;

}  // namespace

FilterConfig SetFilterConfig(const FilterFlags& flags, const timeutil::Clock& clock) {
  const Instant now = clock.Now().StripMonotonic();
  FilterConfig filter;
  filter.tags = models::ParseTags(flags.tag, models::TagSpaces::kKeep);

  const std::string_view period = text::TrimUnicodeSpace(flags.period);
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
