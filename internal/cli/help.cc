// Help texts: the standard layout of a command's help and of the app help.
// Both are aligned by AlignColumns before they are printed.
#include <fmt/format.h>

#include "internal/cli/app.h"

namespace pomly::cli {
namespace {

// Indents every non-empty line after the first by indent spaces.
std::string indentFollowingLines(std::string_view text, size_t indent) {
  // The first line gets no indent because the caller has already placed it after a heading or
  // margin. With indent 3, "a\n\nb" becomes "a\n\n   b", and a final newline is kept.
  std::string out;
  bool first = true;
  while (true) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!first) {
      out += '\n';
      // Blank lines stay empty instead of gaining trailing spaces.
      if (!line.empty()) out.append(indent, ' ');
    }
    out += line;
    first = false;
    if (nl == std::string_view::npos) return out;
    text.remove_prefix(nl + 1);
  }
}

// "--start value, -s value\t<usage> (default: ...)"
std::string flagLine(const Flag& flag) {
  std::string forms;
  for (const std::string& name : flag.Names()) {
    if (!forms.empty()) forms += ", ";
    // The length is in bytes, so only a name of a single byte gets one dash.
    forms += name.size() == 1 ? "-" : "--";
    forms += name;
    if (flag.type != FlagType::kSwitch) forms += " value";
  }
  std::string usage = flag.usage;
  if (flag.show_default) {
    // The default goes after the whole usage text, so with several lines it ends the last one. A
    // number shows its default even when it is 0, while a text flag without a default shows
    // nothing.
    switch (flag.type) {
      case FlagType::kSwitch:
        usage += fmt::format(" (default: {})", flag.default_switch);
        break;
      case FlagType::kNumber:
        usage += fmt::format(" (default: {})", flag.default_number);
        break;
      case FlagType::kText:
        if (flag.default_text) usage += fmt::format(" (default: \"{}\")", *flag.default_text);
        break;
    }
  }
  // The tab ends the cell that AlignColumns pads. A further usage line without a tab ends that run
  // of lines, so flags below it get a column width of their own.
  return indentFollowingLines(forms + "\t" + usage, 6);
}

std::string usageLine(const App& app, const Command& cmd) {
  // A command's own usage text replaces the generated line entirely; the 3 matches the margin
  // CommandHelp writes before it.
  if (!cmd.usage_text.empty()) return indentFollowingLines(cmd.usage_text, 3);
  std::string line = fmt::format("{} {}", app.HelpName(), cmd.name);
  if (!cmd.flags.empty()) line += " [command options]";
  line += " ";
  line += cmd.args_usage.empty() ? "[arguments...]" : cmd.args_usage;
  return line;
}

}  // namespace

// The result still holds raw tabs, so it has to go through AlignColumns before it is shown.
std::string CommandHelp(const App& app, const Command& cmd) {
  std::string out = fmt::format("NAME:\n   {} {} - {}\n\nUSAGE:\n   {}\n", app.HelpName(), cmd.name,
                                cmd.usage, usageLine(app, cmd));
  if (!cmd.flags.empty()) {
    out += "\nOPTIONS:\n";
    for (const Flag& flag : cmd.flags) out += "   " + flagLine(flag) + "\n";
  }
  return out;
}

std::string StandardAppHelp(const App& app) {
  // No newline yet, so that the usage can join the name on the same line; the next piece ends it.
  std::string out = fmt::format("NAME:\n   {}", app.HelpName());
  if (!app.usage.empty()) out += " - " + app.usage;
  out +=
      fmt::format("\n\nUSAGE:\n   {} [global options] command [command options] [arguments...]\n",
                  app.HelpName());
  if (!app.version.empty()) out += fmt::format("\nVERSION:\n   {}\n", app.version);
  if (!app.description.empty()) {
    out += "\nDESCRIPTION:\n   " + indentFollowingLines(app.description, 3) + "\n";
  }
  if (!app.commands.empty()) {
    out += "\nCOMMANDS:\n";
    for (const Command& cmd : app.commands) {
      // The margin and the joined names form one cell, so the widest list of names sets where the
      // usage texts start.
      out += "   " + fmt::format("{}", fmt::join(cmd.Names(), ", ")) + "\t" + cmd.usage + "\n";
    }
  }
  if (!app.flags.empty()) {
    // The blank line and heading have no tabs, so the options are aligned separately from the
    // commands above.
    out += "\nGLOBAL OPTIONS:\n";
    for (const Flag& flag : app.flags) out += "   " + flagLine(flag) + "\n";
  }
  return out;
}

}  // namespace pomly::cli
