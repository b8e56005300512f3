// importAction: add sessions from pomly exports, from another machine's
// database file or from Timewarrior, skipping those already present and
// reporting conflicts, all in one transaction.
#include <fmt/format.h>

#include "app/actions.h"
#include "config/paths.h"
#include "exchange/import_read.h"
#include "exchange/merge.h"
#include "exchange/record_fields.h"
#include "internal/errors/error.h"
#include "internal/platform/file.h"
#include "internal/ui/output.h"
#include "store/client.h"
#include "store/other_file.h"

namespace pomly::app {
namespace {

// The largest export file import reads (a database file is opened instead).
constexpr std::size_t kMaxImportFile = std::size_t{1} << 30;

// Standard input, whole.
std::string readInput(ui::LineReader& in) {
  std::string text;
  while (auto line = in.ReadLine()) text += *line;
  return text;
}

// The sessions of one command-line argument.
void readSource(const std::string& arg, bool timewarrior, ui::LineReader& in,
                std::vector<exchange::Incoming>& out, std::vector<std::string>& open) {
  std::vector<exchange::Incoming> got;
  if (arg == "-") {
    const std::string text = readInput(in);
    got = timewarrior ? exchange::ReadTimewarriorText(text, "standard input", open)
                      : exchange::ReadPomlyText(text, "standard input");
  } else {
    const std::string text =
        platform::ReadRegularFile(arg, kMaxImportFile, platform::Symlink::kFollow);
    if (timewarrior) {
      got = exchange::ReadTimewarriorText(text, arg, open);
    } else if (store::LooksLikeDatabase(text)) {
      got = exchange::ReadDatabaseFile(arg);
    } else {
      got = exchange::ReadPomlyText(text, arg);
    }
  }
  for (auto& s : got) out.push_back(std::move(s));
}

}  // namespace

void importAction(Context& ctx) {
  const std::string from = ctx.Text("from");
  if (from != "pomly" && from != "timewarrior") {
    throw Errorf(Code::kInvalid, "unknown import source \"{}\": use pomly or timewarrior", from);
  }
  if (ctx.Args().empty()) {
    throw Error("name the files to import (- reads standard input)", Code::kInvalid);
  }
  // Every input is read and checked before the store is opened: a bad line
  // stops the import with nothing written, and another machine's file is read
  // (and let go) before this machine's store is locked.
  std::vector<exchange::Incoming> incoming;
  std::vector<std::string> open;
  for (const std::string& arg : ctx.Args()) {
    readSource(arg, from == "timewarrior", ctx.Input(), incoming, open);
  }

  const auto db = store::NewClient(config::FilePaths().db_path);
  std::vector<exchange::StoredSession> stored;
  db->ForEachSession(
      timeutil::Instant::Zero(),
      timeutil::Instant::FromCivil(9999, 12, 31, 23, 59, 59, 0, timeutil::Zone::UTC()), {},
      [&](const models::SessionRecordView& r) {
        stored.push_back(
            {exchange::TimeText(r.start_time), std::string(r.text), r.start_time, r.end_time});
      },
      nullptr);
  const bool replace = ctx.Switch("replace");
  const exchange::ImportPlan plan = exchange::PlanImport(stored, incoming, replace);
  if (!ctx.Switch("dry-run") && (!plan.removed.empty() || !plan.stored.empty())) {
    db->ReplaceSessions(plan.removed, plan.stored);
  }

  std::ostream& out = ui::Out();
  out << fmt::format("{} added, {} already present, {} conflicts\n", plan.added, plan.present,
                     plan.conflicts.size());
  for (const exchange::Conflict& c : plan.conflicts) {
    out << fmt::format("{} {} ({}): {}\n", replace ? "replaced" : "conflict", c.key, c.origin,
                       c.why);
  }
  for (const std::string& origin : open) {
    out << fmt::format("skipped {}: the interval is still being tracked (no end)\n", origin);
  }
}

}  // namespace pomly::app
