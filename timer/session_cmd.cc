/*
 * Splits the user's command into words, logs the program and its arguments, then hands them to the
 * runner; the log record is written first, so a program that fails to start still leaves a trace.
 */
#include "timer/session_cmd.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "internal/json/writer.h"
#include "internal/log/log.h"
#include "internal/shellwords/shellwords.h"

namespace pomly::timer {

namespace {

// The arguments as a JSON list for the log record.
std::string jsonList(const std::vector<std::string>& words) {
  json::Writer w(/*escape_html=*/false);
  w.BeginArray();
  for (const std::string& word : words) w.String(word);
  w.EndArray();
  return w.Take();
}

}  // namespace

void RunSessionCmd(process::Runner& runner, const log::Context& ctx, std::string_view command,
                   const process::ExtraEnv& env, std::string_view option) {
  if (command.empty()) return;
  std::vector<std::string> words;
  try {
    words = shellwords::Split(command);
  } catch (const Error& err) {
    throw err.Wrap(fmt::format("unable to parse {} option", option));
  }
  // A command of blanks passes the first check but splits into no words, and front() needs one.
  if (words.empty()) return;
  // Copied, since the erase moves the next word into this slot.
  const std::string program = words.front();
  words.erase(words.begin());
  log::Info(
      option == "session_cmd" ? "executing session command" : "executing session start command",
      {{"name", program}, {"args", log::Value::Json(jsonList(words))}}, ctx);
  runner.Run(program, words, process::Stdio::kNull, env);
}

}  // namespace pomly::timer
