// What the session commands (list, edit-tag, delete) share: selecting the
// sessions of the filter flags from the store, drawing them as a table or
// JSON, and the confirm-then-write steps of re-tagging and deleting.
#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "app/context.h"
#include "config/filter.h"
#include "internal/models/session.h"
#include "internal/ui/input.h"
#include "internal/ui/table.h"
#include "store/db.h"

namespace pomly::app {

// Printed instead of an empty table.
inline constexpr std::string_view kNoSessionsMessage =
    "No sessions found for the specified time range";
// The confirmation prompts, printed as warning lines without a line break.
inline constexpr std::string_view kEditTagsPrompt =
    "The sessions above will be updated. Press ENTER to proceed";
inline constexpr std::string_view kDeletePrompt =
    "The above sessions will be deleted permanently. Press ENTER to proceed";

// The sessions of the command's filter flags and the store they came from,
// which stays open (and locked) for as long as the selection lives.
struct Selection {
  std::vector<models::Session> sessions;
  std::unique_ptr<store::DB> db;
};

// The filter of the command's flags and the store to scan with it, open (and
// locked) for as long as this lives.
struct SessionSource {
  config::FilterConfig filter;
  std::unique_ptr<store::DB> db;
};

// Reads the filter flags (a bad filter prints its error line and ends the
// process with status 1) and opens the store at the database path of the
// process-wide file paths. Throws the store's error, e.g.
// store::kErrAlreadyRunning while another process holds the file.
[[nodiscard]] SessionSource openSessionSource(const Context& ctx);

// openSessionSource, then the store's scan of the filter.
[[nodiscard]] Selection sessionHelper(const Context& ctx);

// The session table: a header row and one row per session in the given order
// (number, start, end or empty for a zero end, tags joined by " · ", status
// "completed" in green or "abandoned" in red).
[[nodiscard]] ui::Table sessionsTable(std::span<const models::Session> sessions);

// Draws sessionsTable(sessions) to the terminal output.
void printSessionsTable(std::span<const models::Session> sessions);

// The table, or the info line kNoSessionsMessage when there are no sessions.
void listSessions(std::span<const models::Session> sessions);

// Writes the sessions to out as one compact JSON array of their stored records
// ("<", ">" and "&" escaped) and a line break, or "null" and a line break when
// there are none. The text is written in pieces as it is made, so a long list
// is never held whole.
void printSessionsJSON(std::span<const models::Session> sessions, std::ostream& out);

// The same list for the sessions of filter in db, written as the store reads
// them: a list of years is never held whole, neither as sessions nor as text.
// A record that doesn't decode throws before anything is written.
void printSessionsJSON(store::DB& db, const config::FilterConfig& filter, std::ostream& out);

// Gives every session the new tag list (replacing its tags), shows the table
// and the prompt, waits for one line of input (or its end) and writes them all
// in one transaction. Sessions must not be empty. Throws the store's error.
void editTags(store::DB& db, std::vector<models::Session>& sessions,
              const std::vector<std::string>& tags, ui::LineReader& in);

// Shows the table and the prompt, waits for one line of input (or its end) and
// deletes the sessions (with the paused timers that point at them) in one
// transaction. Sessions must not be empty. Throws the store's error.
void delSessions(store::DB& db, std::span<const models::Session> sessions, ui::LineReader& in);

}  // namespace pomly::app
