// Writes the manual page pomly.1 from the program's own command table and help
// texts, so that the manual lists exactly the commands, flags and usage texts
// that --help shows. Run at build time: man_page <output file>.
#include <fmt/format.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "config/paths.h"
#include "internal/cli/app.h"
#include "internal/text/text.h"
#include "internal/ui/color.h"
#include "timer/status_fields.h"

namespace pomly {
namespace {

// Text for a roff line: white space runs (the help's line continuations) become
// one blank, backslashes and characters beyond ASCII become escapes, and a
// control character at the start of the line is neutralised.
std::string roff(std::string_view text) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t' || c == '\n') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    if (c == '\\') {
      out += "\\e";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // A UTF-8 sequence as \[uXXXX]; the help texts are valid UTF-8.
      const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
      uint32_t cp = c & (0x3F >> extra);
      for (int k = 0; k < extra && i + 1 < text.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
      }
      out += fmt::format("\\[u{:04X}]", cp);
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// A command-line word in bold, with its dashes as real minus signs so that it
// can be copied from the rendered page.
std::string bold(std::string_view word) {
  std::string out = "\\fB";
  for (char c : roff(word)) {
    if (c == '-') out += "\\";
    out += c;
  }
  return out + "\\fR";
}

// Which help a list of flags comes from, and so how their names are written:
// the app help (global options) gives every alias one dash ("-int", "-sob"),
// command help gives one dash only to one-character names ("--ws").
enum class HelpForms { kApp, kCommand };

// The forms of a flag as that help writes them: "--start value, -s value",
// "--long-break-interval value, -int value".
std::string flagForms(const cli::Flag& flag, HelpForms forms) {
  std::string out;
  for (const std::string& name : flag.Names()) {
    const bool one_dash = forms == HelpForms::kApp ? name != flag.name : name.size() == 1;
    if (!out.empty()) out += ", ";
    out += bold((one_dash ? "-" : "--") + name);
    if (flag.type != cli::FlagType::kSwitch) out += " \\fIvalue\\fR";
  }
  return out;
}

// The flag's help text with the default command help shows for a value
// (switches default to off, which needs no saying).
std::string flagUsage(const cli::Flag& flag) {
  std::string usage = flag.usage;
  if (flag.show_default && flag.type == cli::FlagType::kNumber && flag.default_number != 0) {
    usage += fmt::format(" (default: {})", flag.default_number);
  }
  if (flag.show_default && flag.type == cli::FlagType::kText && flag.default_text) {
    usage += fmt::format(" (default: \"{}\")", *flag.default_text);
  }
  return roff(usage);
}

void writeFlags(std::ostream& out, const std::vector<cli::Flag>& flags, HelpForms forms) {
  for (const cli::Flag& flag : flags) {
    out << ".TP\n" << flagForms(flag, forms) << "\n" << flagUsage(flag) << "\n";
  }
}

// A section of the app help (colours off): the text between the line of its
// heading and the line of the next heading, or the end when next is empty.
// The environment variables and the two addresses are taken from there.
std::string helpSection(std::string_view help, std::string_view heading, std::string_view next) {
  const std::string start = fmt::format("{}\n", heading);
  size_t at = help.find(start);
  if (at == std::string_view::npos || (at > 0 && help[at - 1] != '\n')) {
    throw std::runtime_error(fmt::format("the app help has no {} section", heading));
  }
  at += start.size();
  size_t end = next.empty() ? help.size() : help.find(fmt::format("\n{}\n", next), at);
  if (end == std::string_view::npos) {
    throw std::runtime_error(fmt::format("the app help has no {} section", next));
  }
  return std::string(help.substr(at, end - at));
}

// The paragraphs "NAME, NAME: text" of the help's environment section.
std::vector<std::pair<std::string, std::string>> helpVariables(std::string_view section) {
  std::vector<std::pair<std::string, std::string>> vars;
  size_t at = 0;
  while (at < section.size()) {
    size_t end = section.find("\n\n", at);
    if (end == std::string_view::npos) end = section.size();
    const std::string_view para = section.substr(at, end - at);
    const size_t colon = para.find(": ");
    if (colon != std::string_view::npos) {
      std::string names(para.substr(0, colon));
      names.erase(0, names.find_first_not_of(" \t\n"));
      vars.emplace_back(names, std::string(para.substr(colon + 2)));
    }
    at = end + 2;
  }
  return vars;
}

void writePage(std::ostream& out) {
  ui::SetPlain(true);
  const cli::App app = cli::WithBuiltins(app::Get());
  const std::string help = app::helpText(app);
  const std::string name = app.HelpName();
  const config::FileNames files = config::NamesFor(std::nullopt);
  const config::FileNames variant = config::NamesFor(std::string("NAME"));

  out << fmt::format(".TH {} 1 \"\" \"{} {}\" \"User Commands\"\n", "POMLY", name, app.version);
  out << ".SH NAME\n"
      << name << " \\- productivity timer for the command line, based on the Pomodoro Technique\n";

  out << ".SH SYNOPSIS\n"
      << bold(name) << " [\\fIoptions\\fR]\n.br\n"
      << bold(name) << " \\fIcommand\\fR [\\fIcommand options\\fR] [\\fIarguments\\fR...]\n";

  out << ".SH DESCRIPTION\n"
      << roff(app.description) << "\n.PP\n"
      << "Run without a command, " << name
      << " counts down a work session in the terminal, then a short break, and after a set "
         "number of work sessions a long break, in a cycle that goes on until it is "
         "interrupted with Ctrl-C. Every work session is recorded in a database file in the "
         "user's data folder; an interrupted timer can be resumed later. The options below "
         "change the timer's settings for this run; the settings file keeps the defaults.\n";

  out << ".SH OPTIONS\n";
  writeFlags(out, app.flags, HelpForms::kApp);

  out << ".SH COMMANDS\n";
  for (const cli::Command& cmd : app.commands) {
    std::string names;
    for (const std::string& n : cmd.Names()) names += (names.empty() ? "" : ", ") + bold(n);
    if (!cmd.args_usage.empty()) names += " \\fI" + roff(cmd.args_usage) + "\\fR";
    out << ".TP\n" << names << "\n" << roff(cmd.usage) << "\n";
    if (!cmd.usage_text.empty()) out << ".IP\n" << roff(cmd.usage_text) << "\n";
    if (!cmd.flags.empty()) {
      out << ".RS\n";
      writeFlags(out, cmd.flags, HelpForms::kCommand);
      out << ".RE\n";
    }
  }

  out << ".SH ENVIRONMENT\n";
  auto variable = [&](std::string_view names, std::string_view text) {
    std::string forms;
    size_t at = 0;
    while (at <= names.size()) {
      size_t comma = names.find(", ", at);
      if (comma == std::string_view::npos) comma = names.size();
      forms += (forms.empty() ? "" : ", ") + bold(names.substr(at, comma - at));
      at = comma + 2;
    }
    out << ".TP\n" << forms << "\n" << roff(text) << "\n";
  };
  variable("POMLY_ENV",
           fmt::format("When set to a name (blanks around it are ignored), the four files below "
                       "are {}, {}, {} and {} instead, so that separate sets of settings and "
                       "sessions can be kept side by side.",
                       variant.settings, variant.db, variant.status, variant.log));
  for (const auto& [names, text] :
       helpVariables(helpSection(help, "ENVIRONMENTAL VARIABLES", "DOCUMENTATION"))) {
    variable(names, text);
  }
  variable("VISUAL, EDITOR",
           "The editor that edit-config opens, the first of the two that is set. The value is "
           "split into words as a shell would (quotes, no expansion), so it may carry options "
           "(code --wait); the settings file is added as the last argument. When neither is "
           "set, vi is started, then editor and sensible-editor when it is missing.");
  variable("SHELL",
           "When it ends in zsh, completion candidates for commands carry their usage text.");
  variable("XDG_CONFIG_HOME, XDG_DATA_HOME",
           "The folders for the settings file and for the data files (absolute paths; "
           "defaults ~/.config and ~/.local/share).");
  variable("XDG_CONFIG_DIRS, XDG_DATA_DIRS",
           "Colon-separated folders tried in order when a home folder above cannot be created.");

  out << ".SH FILES\n";
  auto file = [&](std::string_view path, std::string_view text) {
    out << ".TP\n\\fI" << roff(path) << "\\fR\n" << roff(text) << "\n";
  };
  file(fmt::format("$XDG_CONFIG_HOME/{}/{}", name, files.settings),
       "The settings file (YAML), written by the first-run questions; opened by edit-config.");
  file(fmt::format("$XDG_DATA_HOME/{}/{}", name, files.db),
       "The database of recorded work sessions and paused timers. One process holds it at a "
       "time.");
  file(fmt::format("$XDG_DATA_HOME/{}/{}", name, files.status),
       "What the running timer is doing, read by the status command.");
  file(fmt::format("$XDG_DATA_HOME/{}/log/{}", name, files.log),
       "The log, one JSON record per line, rotated at 10 MiB with up to 5 backups kept for 14 "
       "days.");

  // Status bars, the daily goal and what the session commands are told.
  out << ".SH STATUS BARS\n"
      << roff(
             "status --format TEMPLATE prints TEMPLATE with each {field} replaced (\"{{\" and "
             "\"}}\" are braces); status --json prints one JSON object with text, alt, tooltip, "
             "class and percentage (as waybar reads them) and every field by name. Both print "
             "the idle form when no timer counts down (--idle-format gives it a template of its "
             "own), with the day's fields still filled. The fields:")
      << "\n";
  for (const timer::FieldInfo& f : timer::kStatusFields) {
    out << ".TP\n" << bold(f.name) << "\n" << roff(f.about) << "\n";
  }
  out << ".PP\n"
      << roff(
             "The settings key daily_goal (a length of work such as 4h, or a number of work "
             "sessions such as 8) and the flag --daily-goal set a goal for each day: the timer's "
             "header shows the day's progress toward it, the goal fields fill, and stats --json "
             "reports it with the current streak of days it was met. session_start_cmd (or "
             "--session-start-cmd) runs a command as each session starts, as session_cmd does "
             "after each one. Both commands get these environment variables: POMLY_SESSION_NAME, "
             "POMLY_SESSION_KIND, POMLY_SESSION_TAGS (comma-separated), POMLY_SESSION_START and "
             "POMLY_SESSION_END (RFC 3339), POMLY_SESSION_SECONDS (time worked), "
             "POMLY_SESSION_COMPLETED (true or false), POMLY_NEXT_KIND and POMLY_TODAY_SECONDS.")
      << "\n";

  out << ".SH EXIT STATUS\n";
  auto status = [&](int code, std::string_view text) {
    out << ".TP\n.B " << code << "\n" << roff(text) << "\n";
  };
  status(0,
         "Success, also when a running timer was stopped with Ctrl-C or a terminate signal "
         "and its session was saved.");
  status(1, "A command failed or the command line was malformed; the error is printed.");
  status(3, "help was asked about a word that names no command.");
  status(143, "A terminate signal ended edit-config while the editor was open.");

  // Examples as bold text lines: a .B request would take the quotes of the
  // tmux line as its own argument quoting.
  auto example = [&](std::string_view intro, std::vector<std::string_view> lines) {
    out << ".PP\n" << roff(intro) << "\n.RS\n";
    for (size_t i = 0; i < lines.size(); ++i) {
      out << (i ? ".br\n" : "") << bold(lines[i]) << "\n";
    }
    out << ".RE\n";
  };
  out << ".SH EXAMPLES\n";
  example("Work for 50 minutes with the tag writing, with the breaks of the settings file:",
          {"pomly --work 50 --tag writing"});
  example("Show the running timer in the status line of tmux:",
          {"set -g status-right '#(pomly status)'"});
  example("The same with the day's progress, also between sessions:",
          {"set -g status-right '#(pomly status --format \"{label} {remaining} | {today}\" "
           "--idle-format \"{today} today\")'"});
  example("Today's sessions, and the statistics of the last 30 days as JSON:",
          {"pomly list --period today", "pomly stats --period 30days --json"});
  example(
      "Back up every session, and merge in the copy of another machine's database that a "
      "sync tool keeps:",
      {"pomly export --output pomly-backup.jsonl", "pomly import ~/Sync/laptop/pomly.db"});

  out << ".SH SEE ALSO\n"
      << "Documentation: "
      << roff(text::Trim(helpSection(help, "DOCUMENTATION", "WEBSITE"), " \t\n")) << "\n.br\n"
      << "Website: " << roff(text::Trim(helpSection(help, "WEBSITE", ""), " \t\n")) << "\n";
}

}  // namespace
}  // namespace pomly

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: man_page <output file>\n";
    return 2;
  }
  try {
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    pomly::writePage(out);
    out.close();
    if (!out) throw std::runtime_error(fmt::format("unable to write {}", argv[1]));
  } catch (const std::exception& err) {
    std::cerr << "man_page: " << err.what() << "\n";
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
