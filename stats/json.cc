// ToJSON: the statistics document. Its keys, their order, the order of each
// list and the null-versus-empty forms are what the web page and scripts
// read, so they are fixed here in one place.
#include <algorithm>

#include "internal/json/writer.h"
#include "internal/models/session.h"
#include "stats/sort.h"
#include "stats/stats.h"

namespace pomly::stats {
namespace {

std::vector<Record> records(const Table& table) {
  std::vector<Record> out;
  out.reserve(table.size());
  for (const auto& [name, d] : table) out.push_back(Record{name, d});
  return out;
}

// A list of records; null when it has none.
void writeRecords(json::Writer& w, const std::vector<Record>& list) {
  if (list.empty()) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const Record& r : list) {
    w.BeginObject();
    w.Key("name");
    w.String(r.name);
    w.Key("duration");
    w.Int(r.duration.count());
    w.EndObject();
  }
  w.EndArray();
}

template <typename Sort>
void writeTable(json::Writer& w, std::string_view key, const Table& table, Sort&& sort) {
  std::vector<Record> list = records(table);
  sort(list);
  w.Key(key);
  writeRecords(w, list);
}

void writeTimeline(json::Writer& w, const std::vector<Timeline>& timeline) {
  w.BeginArray();
  for (const Timeline& t : timeline) {
    w.BeginObject();
    w.Key("start_time");
    models::EncodeTime(w, t.start_time);
    w.Key("tags");
    if (t.tags) {
      w.BeginArray();
      for (const std::string& tag : *t.tags) w.String(tag);
      w.EndArray();
    } else {
      w.Null();
    }
    w.Key("duration");
    w.Int(t.duration.count());
    w.EndObject();
  }
  w.EndArray();
}

void writeCounts(json::Writer& w, int64_t completed, int64_t abandoned, timeutil::Duration d) {
  w.BeginObject();
  w.Key("completed");
  w.Int(completed);
  w.Key("abandoned");
  w.Int(abandoned);
  w.Key("duration");
  w.Int(d.count());
  w.EndObject();
}

}  // namespace

std::string ToJSON(const Report& report) {
  json::Writer w;
  w.BeginObject();
  w.Key("start_time");
  models::EncodeTime(w, report.start_time);
  w.Key("end_time");
  models::EncodeTime(w, report.end_time);
  // Tags by time, largest first; equal times in the order of their names, so
  // that two runs print the same bytes.
  writeTable(w, "tags", report.summary.tags, [](std::vector<Record>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Record& a, const Record& b) { return a.duration > b.duration; });
  });
  writeTable(w, "hourly", report.aggregates.hourly, sortByName);
  w.Key("timeline");
  writeTimeline(w, report.last_day_timeline);
  writeTable(w, "daily", report.aggregates.daily, sortByName);
  writeTable(w, "weekday", report.aggregates.weekday, sortWeekdays);
  writeTable(w, "weekly", report.aggregates.weekly, sortNatural);
  writeTable(w, "yearly", report.aggregates.yearly, sortByName);
  writeTable(w, "monthly", report.aggregates.monthly, sortMonths);
  w.Key("totals");
  writeCounts(w, report.summary.completed, report.summary.abandoned, report.summary.total_time);
  w.Key("averages");
  writeCounts(w, report.summary.avg_completed, report.summary.avg_abandoned,
              report.summary.avg_time);
  if (report.goal) {
    w.Key("daily_goal");
    if (report.goal->daily_goal) {
      models::Encode(w, *report.goal->daily_goal);
    } else {
      w.Null();
    }
    w.Key("streak");
    w.Int(report.goal->streak);
  }
  w.EndObject();
  return w.Take();
}

}  // namespace pomly::stats
