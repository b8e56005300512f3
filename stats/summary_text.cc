#include "stats/summary_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/text/text.h"
#include "internal/ui/bar.h"
#include "internal/ui/color.h"
#include "internal/ui/table.h"
#include "internal/ui/width.h"
#include "stats/buckets.h"

namespace pomly::stats {
namespace {

using std::chrono::duration_cast;
using std::chrono::minutes;

// Narrower than this, no bar or tag column has room left.
constexpr int kMinWidth = 20;

std::string heading(std::string_view text) { return ui::Colorize(ui::kBrightCyan, text) + "\n"; }

// text padded with spaces to width columns, on the left or the right.
std::string padRight(std::string text, size_t width) {
  const size_t w = ui::DisplayWidth(text);
  if (w < width) text.append(width - w, ' ');
  return text;
}
std::string padLeft(const std::string& text, size_t width) {
  const size_t w = ui::DisplayWidth(text);
  return w < width ? std::string(width - w, ' ') + text : text;
}

// text cut to at most width columns, ending with "…" when it was cut.
std::string fit(std::string_view text, size_t width) {
  if (ui::DisplayWidth(text) <= width) return std::string(text);
  std::string out;
  size_t used = 0;
  while (!text.empty()) {
    const size_t n = std::max<size_t>(1, text::DecodeUtf8(text).size);
    const std::string_view piece = text.substr(0, n);
    const size_t w = ui::DisplayWidth(piece);
    if (used + w + 1 > width) break;
    out += piece;
    used += w;
    text.remove_prefix(n);
  }
  return out + "…";
}

// text broken into lines of at most width columns between its pieces (split
// after each separator), every line after the first indented by indent
// spaces, lines joined by "\n" with none after the last; a piece too long for
// a line is cut.
std::string wrap(std::string_view text, size_t width, size_t indent, std::string_view separator) {
  const auto trimmed = [](std::string_view s) {
    while (s.ends_with(' ')) s.remove_suffix(1);
    return s;
  };
  std::vector<std::string> lines(1);
  for (size_t at = 0; at < text.size();) {
    size_t next = text.find(separator, at);
    next = next == std::string_view::npos ? text.size() : next + separator.size();
    const std::string_view piece = text.substr(at, next - at);
    at = next;
    // A separator's blank at the end of a line takes no room.
    if (!lines.back().empty() &&
        ui::DisplayWidth(lines.back()) + ui::DisplayWidth(trimmed(piece)) > width) {
      lines.emplace_back(indent, ' ');
    }
    lines.back() += piece;
  }
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += fit(trimmed(line), width);
  }
  return out;
}

// The share of part in whole as a whole percentage; "<1%" for a little.
std::string share(timeutil::Duration part, timeutil::Duration whole) {
  if (whole.count() <= 0) return "-";
  const double percent =
      100.0 * static_cast<double>(part.count()) / static_cast<double>(whole.count());
  if (percent > 0 && percent < 0.5) return "<1%";
  return fmt::format("{:.0f}%", percent);
}

std::string periodLine(const Report& report, size_t days) {
  const timeutil::Civil a = report.start_time.ToCivil();
  const timeutil::Civil b = report.end_time.ToCivil();
  return fmt::format("Statistics {:04}-{:02}-{:02} to {:04}-{:02}-{:02} ({} {})", a.year, a.month,
                     a.day, b.year, b.month, b.day, days, days == 1 ? "day" : "days");
}

// The totals, averages and goal lines: a name column and its value.
std::string totals(const Report& report, size_t days, size_t width, const SummaryOptions& options) {
  const Summary& s = report.summary;
  // Sessions per day with a decimal: three in a week is 0.4 a day, not 0.
  const auto per_day = [days](int64_t count) {
    return fmt::format("{:.1f}",
                       static_cast<double>(count) / static_cast<double>(std::max<size_t>(days, 1)));
  };
  std::vector<std::pair<std::string, std::string>> lines = {
      {"Total time", HoursText(s.total_time)},
      {"Sessions", fmt::format("{} completed, {} abandoned", s.completed, s.abandoned)},
      {"Per day", fmt::format("{}, {} completed, {} abandoned", HoursText(s.avg_time),
                              per_day(s.completed), per_day(s.abandoned))},
  };
  if (options.goal) lines.emplace_back("Daily goal", ui::CellText(*options.goal));
  if (options.streak_days) {
    lines.emplace_back("Streak", fmt::format("{} {}", *options.streak_days,
                                             *options.streak_days == 1 ? "day" : "days"));
  }
  std::string out;
  for (const auto& [name, value] : lines) {
    out += wrap(padRight(name, 12) + value, width, 12, ", ") + "\n";
  }
  return out;
}

// The tags by time, most first (ties by name), with their time and share of
// the total; names cut to leave room for both.
std::string tagTable(const Summary& s, size_t width) {
  std::vector<std::pair<std::string, timeutil::Duration>> tags;
  for (const auto& [name, d] : s.tags) tags.emplace_back(ui::CellText(name), d);
  std::stable_sort(tags.begin(), tags.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> times;
  size_t time_width = 4;  // "Time"
  for (const auto& tag : tags) {
    times.push_back(HoursText(tag.second));
    time_width = std::max(time_width, times.back().size());
  }
  constexpr size_t kShareWidth = 5;  // "Share", "100%"
  const size_t room =
      width > time_width + kShareWidth + 4 ? width - time_width - kShareWidth - 4 : 1;
  size_t name_width = 3;  // "Tag"
  for (const auto& tag : tags) name_width = std::max(name_width, ui::DisplayWidth(tag.first));
  name_width = std::min(name_width, room);
  std::string out = heading(padRight("Tag", name_width) + "  " + padLeft("Time", time_width) +
                            "  " + padLeft("Share", kShareWidth));
  for (size_t i = 0; i < tags.size(); ++i) {
    out += padRight(fit(tags[i].first, name_width), name_width) + "  " +
           padLeft(times[i], time_width) + "  " +
           padLeft(share(tags[i].second, s.total_time), kShareWidth) + "\n";
  }
  return out;
}

// A bar per day, week, month or year, scaled to the longest, with its time.
std::string barChart(const Report& report, size_t width) {
  const BucketUnit unit = UnitForDays(report.aggregates.daily.size());
  const std::vector<Bucket> buckets = Buckets(report.aggregates.daily, unit);
  timeutil::Duration max{0};
  size_t label_width = 0;
  size_t value_width = 0;
  std::vector<std::string> values;
  for (const Bucket& b : buckets) {
    max = std::max(max, b.duration);
    label_width = std::max(label_width, b.label.size());
    values.push_back(HoursText(b.duration));
    value_width = std::max(value_width, values.back().size());
  }
  const size_t used = label_width + 2 + 1 + value_width;
  const int bar_width = width > used ? static_cast<int>(width - used) : 1;
  std::string out = heading(fmt::format("Time per {}", UnitName(unit)));
  for (size_t i = 0; i < buckets.size(); ++i) {
    const std::string bar = ui::Bar(static_cast<double>(buckets[i].duration.count()),
                                    static_cast<double>(max.count()), bar_width);
    out += padRight(buckets[i].label, label_width) + "  " + ui::Colorize(ui::kGreen, bar) +
           std::string(bar_width - ui::DisplayWidth(bar), ' ') + " " +
           padLeft(values[i], value_width) + "\n";
  }
  return out;
}

}  // namespace

std::string HoursText(timeutil::Duration d) {
  const int64_t total = duration_cast<minutes>(d).count();
  if (total >= 600) return fmt::format("{} h", (total + 30) / 60);
  const int64_t hours = total / 60;
  const int64_t rest = total % 60;
  if (hours == 0) return fmt::format("{}m", rest);
  if (rest == 0) return fmt::format("{}h", hours);
  return fmt::format("{}h {}m", hours, rest);
}

std::string RenderSummary(const Report& report, const SummaryOptions& options) {
  const auto width = static_cast<size_t>(std::max(options.width, kMinWidth));
  const size_t days = report.aggregates.daily.size();
  std::string out = heading(wrap(periodLine(report, days), width, 0, " ")) + "\n";
  out += totals(report, days, width, options);
  if (report.summary.completed + report.summary.abandoned == 0) {
    return out + "\nNo sessions in this period.\n";
  }
  out += "\n" + tagTable(report.summary, width);
  out += "\n" + barChart(report, width);
  return out;
}

}  // namespace pomly::stats
