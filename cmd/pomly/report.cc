/*
 * Runs a function and turns an exception from it into an optional log record, one error line and
 * an exit status.
 */
#include "cmd/pomly/report.h"

#include <exception>
#include <string>

#include "internal/errors/error.h"
#include "internal/log/log.h"
#include "internal/ui/print.h"

namespace pomly::entry {
namespace {

// The record is written before the line is printed.
int fail(const std::string& text, int status, bool logged) {
  if (logged) log::Error("an error occurred", {{"error", text}});
  ui::PrintError(text);
  return status;
}

}  // namespace

int Report(const std::function<int()>& fn) {
  try {
    return fn();
  } catch (const Fatal& f) {
    // Caught ahead of std::exception, so a Fatal keeps its own status and its choice about the
    // record.
    return fail(f.what(), f.status(), f.logged());
  } catch (const std::exception& err) {
    return fail(err.what(), 1, true);
  }
}

}  // namespace pomly::entry
