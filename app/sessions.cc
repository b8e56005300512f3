// Selecting, showing, re-tagging and deleting recorded sessions for the
// list, edit-tag and delete commands.
#include "app/sessions.h"

#include <fmt/format.h>

#include <array>

#include "config/paths.h"
#include "internal/json/writer.h"
#include "internal/timeutil/format.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "internal/ui/print.h"
#include "store/client.h"

namespace pomly::app {
namespace {

// Joins tags with a middle dot between spaces, their control characters
// shown rather than sent to the terminal.
std::string joinTags(const std::optional<std::vector<std::string>>& tags) {
  std::string out;
  if (!tags) return out;
  for (size_t i = 0; i < tags->size(); ++i) {
    if (i > 0) out += " \u00b7 ";
    out += ui::CellText((*tags)[i]);
  }
  return out;
}

// The tag filter as the store takes it: no tags means no filter.
std::span<const std::string> filterTags(const config::FilterConfig& filter) {
  if (!filter.tags) return {};
  return *filter.tags;
}

// Writes encoded records to out as one JSON array and a line break, or "null"
// and a line break when there are none. The text goes out in pieces of about
// 256 KiB, so a long list is never held whole and costs few writes.
class JSONListWriter {
 public:
  explicit JSONListWriter(std::ostream& out) : out_(out) { piece_.reserve(kPiece + 4096); }

  void Add(std::string_view record) {
    piece_ += empty_ ? '[' : ',';
    empty_ = false;
    piece_ += record;
    if (piece_.size() >= kPiece) flush();
  }

  void Finish() {
    piece_ += empty_ ? "null\n" : "]\n";
    flush();
    out_.flush();
  }

 private:
  static constexpr size_t kPiece = 256 * 1024;

  void flush() {
    out_.write(piece_.data(), static_cast<std::streamsize>(piece_.size()));
    piece_.clear();
  }

  std::ostream& out_;
  std::string piece_;
  bool empty_ = true;
};

// Prints the prompt and waits for ENTER. What was typed, the end of input and
// a failed read all count as confirmation: the only way to decline is to
// interrupt the program, which ends it before anything is written.
void confirm(std::string_view prompt, ui::LineReader& in) {
  ui::Print(ui::Level::kWarning, prompt);
  (void)in.ReadLine();
}

}  // namespace

SessionSource openSessionSource(const Context& ctx) {
  SessionSource source;
  source.filter = config::Filter(config::FilterFlags{
      .start = ctx.Text("start"),
      .end = ctx.Text("end"),
      .period = ctx.Text("period"),
      .tag = ctx.Text("tag"),
  });
  source.db = store::NewClient(config::FilePaths().db_path);
  return source;
}

Selection sessionHelper(const Context& ctx) {
  SessionSource source = openSessionSource(ctx);
  Selection selection;
  selection.sessions = source.db->GetSessions(source.filter.start_time, source.filter.end_time,
                                              filterTags(source.filter));
  selection.db = std::move(source.db);
  return selection;
}

ui::Table sessionsTable(std::span<const models::Session> sessions) {
  ui::Table rows;
  rows.reserve(sessions.size() + 1);
  rows.push_back({"#", "START DATE", "END DATE", "TAGS", "STATUS"});
  for (size_t i = 0; i < sessions.size(); ++i) {
    const models::Session& s = sessions[i];
    rows.push_back({
        std::to_string(i + 1),
        timeutil::FormatDateTime12(s.start_time),
        s.end_time.IsZero() ? std::string() : timeutil::FormatDateTime12(s.end_time),
        joinTags(s.tags),
        s.completed ? ui::Green("completed") : ui::Red("abandoned"),
    });
  }
  return rows;
}

void printSessionsTable(std::span<const models::Session> sessions) {
  ui::PrintTable(sessionsTable(sessions));
}

void listSessions(std::span<const models::Session> sessions) {
  if (sessions.empty()) {
    ui::PrintInfo(kNoSessionsMessage);
    return;
  }
  printSessionsTable(sessions);
}

void printSessionsJSON(std::span<const models::Session> sessions, std::ostream& out) {
  JSONListWriter list(out);
  json::Writer w;
  for (const models::Session& s : sessions) {
    models::Encode(w, s);
    list.Add(w.Take());
  }
  list.Finish();
}

void printSessionsJSON(store::DB& db, const config::FilterConfig& filter, std::ostream& out) {
  // Nothing is written until every record has been read: a damaged one
  // fails the listing whole.
  std::vector<std::string_view> records;
  db.ForEachSession(
      filter.start_time, filter.end_time, filterTags(filter),
      [&](const models::SessionRecordView& r) { records.push_back(r.text); },
      [&] {
        JSONListWriter list(out);
        for (std::string_view record : records) list.Add(record);
        list.Finish();
      });
}

void editTags(store::DB& db, std::vector<models::Session>& sessions,
              const std::vector<std::string>& tags, ui::LineReader& in) {
  std::vector<store::SessionUpdate> updates;
  updates.reserve(sessions.size());
  for (models::Session& s : sessions) {
    s.tags = tags;
    updates.emplace_back(s.start_time, s);
  }
  printSessionsTable(sessions);
  confirm(kEditTagsPrompt, in);
  db.UpdateSessions(updates);
}

void delSessions(store::DB& db, std::span<const models::Session> sessions, ui::LineReader& in) {
  std::vector<timeutil::Instant> starts;
  starts.reserve(sessions.size());
  for (const models::Session& s : sessions) starts.push_back(s.start_time);
  printSessionsTable(sessions);
  confirm(kDeletePrompt, in);
  db.DeleteSessions(starts);
}

}  // namespace pomly::app
