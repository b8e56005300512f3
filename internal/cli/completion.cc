/*
 * Works out what could stand in place of the last word typed and prints it one candidate per line.
 * FlagOfValue tells whether that word is a flag's value; it has to be asked before
 * PrintCompletion, which looks only at how the word begins. Nothing is kept between calls.
 */
#include "internal/cli/completion.h"

#include <algorithm>

namespace pomly::cli {
namespace {

// Counts the bytes that are not UTF-8 continuation bytes, so a two-byte letter is one character
// and gets a single dash.
size_t charCount(std::string_view s) {
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Whether the flag name was already written on the command line.
bool given(std::string_view name, const std::vector<std::string>& args) {
  for (std::string_view arg : args) {
    for (std::string_view dashes : {"-", "--"}) {
      if (arg.size() < dashes.size() + name.size()) continue;
      if (arg.substr(0, dashes.size()) != dashes) continue;
      std::string_view rest = arg.substr(dashes.size());
      if (rest.substr(0, name.size()) != name) continue;
      // The name must end here or be followed by "=": "--tags" does not count as tag.
      if (rest.size() == name.size() || rest[name.size()] == '=') return true;
    }
  }
  return false;
}

void printFlags(std::ostream& out, const std::vector<Flag>& flags, std::string_view typed,
                const std::vector<std::string>& args) {
  const bool double_dash = typed.substr(0, 2) == "--";
  // Relies on typed beginning with a dash. A lone "-" leaves an empty prefix, which every name
  // matches.
  std::string_view cur = typed.substr(double_dash ? 2 : 1);
  for (const Flag& flag : flags) {
    for (const std::string& name : flag.Names()) {
      const bool short_name = charCount(name) == 1;
      if (double_dash && short_name) continue;
      if (name.rfind(cur, 0) != 0 || name == cur || given(name, args)) continue;
      out << (short_name ? "-" : "--") << name << "\n";
    }
  }
}

}  // namespace

void PrintCompletion(std::ostream& out, const Context& ctx, const std::vector<Command>& commands,
                     const std::vector<Flag>& flags, const std::vector<std::string>& args) {
  const std::string typed = args.empty() ? std::string() : args.back();
  if (!typed.empty() && typed[0] == '-') {
    printFlags(out, flags, typed, args);
  } else {
    const std::string shell = ctx.Getenv("SHELL").value_or("");
    // The size check keeps the subtraction from wrapping on a short or unset SHELL.
    const bool zsh = shell.size() >= 3 && shell.compare(shell.size() - 3, 3, "zsh") == 0;
    for (const Command& cmd : commands) {
      for (const std::string& name : cmd.Names()) {
        out << name;
        if (zsh) out << ":" << cmd.usage;
        out << "\n";
      }
    }
  }
  out.flush();
}

const Flag* FlagOfValue(const std::vector<Flag>& flags, const std::vector<std::string>& args) {
  if (args.empty()) return nullptr;
  const std::vector<std::string> before(args.begin(), args.end() - 1);
  // The parser itself decides, so in "--tag --sound" the second word is tag's value and no flag is
  // left waiting.
  const ParsedFlags parsed = ParseFlags(flags, before);
  // Points into flags, so it is valid only while that vector is unchanged.
  return parsed.missing_value ? &flags[*parsed.missing_value] : nullptr;
}

void PrintValueCompletion(std::ostream& out, const Flag& flag) {
  if (flag.value_names) {
    for (const std::string& name : flag.value_names()) out << name << "\n";
  }
  if (flag.value_files) out << kCompleteFiles << "\n";
  out.flush();
}

}  // namespace pomly::cli
