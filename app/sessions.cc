// Selecting, showing, re-tagging and deleting recorded sessions for the
// list, edit-tag and delete commands.
#include "app/sessions.h"

#include <fmt/format.h>

#include <array>
#include <iostream>

#include "config/filter.h"
#include "config/paths.h"
#include "internal/json/writer.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "internal/ui/print.h"
#include "store/client.h"

namespace pomly::app {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Joins tags with a middle dot between spaces.
std::string joinTags(const std::optional<std::vector<std::string>>& tags) {
  std::string out;
  if (!tags) return out;
  for (size_t i = 0; i < tags->size(); ++i) {
    if (i > 0) out += " \u00b7 ";
    out += (*tags)[i];
  }
  return out;
}

config::LineReader* prompt_input = nullptr;

config::LineReader& promptInput() {
  if (prompt_input != nullptr) return *prompt_input;
  static config::StreamLineReader standard_input(std::cin);
  return standard_input;
}

// Prints the prompt and waits for ENTER. What was typed, the end of input and
// a failed read all count as confirmation: the only way to decline is to
// interrupt the program, which ends it before anything is written.
void confirm(std::string_view prompt) {
  ui::Print(ui::Level::kWarning, prompt);
  (void)promptInput().ReadLine();
}

}  // namespace

Selection sessionHelper(const Context& ctx) {
  const config::FilterConfig filter = config::Filter(config::FilterFlags{
      .start = ctx.Text("start"),
      .end = ctx.Text("end"),
      .period = ctx.Text("period"),
      .tag = ctx.Text("tag"),
  });
  Selection selection;
  selection.db = store::NewClient(config::FilePaths().db_path);
  std::span<const std::string> tags;
  if (filter.tags) tags = *filter.tags;
  selection.sessions = selection.db->GetSessions(filter.start_time, filter.end_time, tags);
  return selection;
}

std::string tableDate(const timeutil::Instant& t) {
  const timeutil::Civil c = t.ToCivil();
  const int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
  return fmt::format("{} {:02d}, {:04d} {:02d}:{:02d} {}", kMonths[c.month - 1], c.day, c.year,
                     hour12, c.minute, c.hour < 12 ? "AM" : "PM");
}

ui::Table sessionsTable(std::span<const models::Session> sessions) {
  ui::Table rows;
  rows.reserve(sessions.size() + 1);
  rows.push_back({"#", "START DATE", "END DATE", "TAGS", "STATUS"});
  for (size_t i = 0; i < sessions.size(); ++i) {
    const models::Session& s = sessions[i];
    rows.push_back({
        std::to_string(i + 1),
        tableDate(s.start_time),
        s.end_time.IsZero() ? std::string() : tableDate(s.end_time),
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
  if (sessions.empty()) {
    out << "null\n";
    out.flush();
    return;
  }
  // Records are made one at a time and handed on in pieces of about 64 KiB.
  constexpr size_t kPiece = 64 * 1024;
  std::string piece;
  piece.reserve(kPiece + 4096);
  piece += '[';
  json::Writer w;
  for (size_t i = 0; i < sessions.size(); ++i) {
    if (i > 0) piece += ',';
    models::Encode(w, sessions[i]);
    piece += w.Take();
    if (piece.size() >= kPiece) {
      out << piece;
      piece.clear();
    }
  }
  piece += "]\n";
  out << piece;
  out.flush();
}

void SetPromptInput(config::LineReader* in) { prompt_input = in; }

void editTags(store::DB& db, std::vector<models::Session>& sessions,
              const std::vector<std::string>& tags) {
  std::vector<store::SessionUpdate> updates;
  updates.reserve(sessions.size());
  for (models::Session& s : sessions) {
    s.tags = tags;
    updates.emplace_back(s.start_time, s);
  }
  printSessionsTable(sessions);
  confirm(kEditTagsPrompt);
  db.UpdateSessions(updates);
}

void delSessions(store::DB& db, std::span<const models::Session> sessions) {
  std::vector<timeutil::Instant> starts;
  starts.reserve(sessions.size());
  for (const models::Session& s : sessions) starts.push_back(s.start_time);
  printSessionsTable(sessions);
  confirm(kDeletePrompt);
  db.DeleteSessions(starts);
}

}  // namespace pomly::app
