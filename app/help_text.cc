// The app help layout. Its output passes through the column aligner, so the
// tabs below become runs of spaces.
#include <fmt/format.h>

#include "app/app.h"
#include "internal/ui/color.h"

namespace pomly::app {
namespace {

// Starts with a line break, so the two tabs helpText writes before it stay on a line of their own
// and the text begins at the left edge.
constexpr std::string_view kEnvironment =
    "\nPOMLY_NO_COLOR, NO_COLOR: set to any value to avoid printing ANSI escape sequences for "
    "color output.\n\nPOMLY_UPDATE_NOTIFIER: set to any value to enable update notifications "
    "when using the -v or --version flag.";
constexpr std::string_view kDocumentation = "https://pomly-app.github.io/pomly/docs/";
constexpr std::string_view kWebsite = "https://pomly-app.github.io/pomly/";

std::string heading(std::string_view text) { return ui::Colorize(ui::kYellow, text); }
std::string name(std::string_view text) { return ui::Colorize(ui::kGreen, text); }

}  // namespace

// Builds the page section by section in a fixed order. An empty usage, author list or version
// drops only its own text: the line breaks after it are still written, so with neither authors nor
// version six of them stand between USAGE and COMMANDS.
std::string helpText(const cli::App& app) {
  std::string out = heading("DESCRIPTION") + "\n\t\t" + app.description + "\n\n";

  out += heading("USAGE") + "\n\t\t" + app.HelpName();
  if (!app.usage.empty()) out += " " + app.usage;
  out += "\n\n";

  if (!app.authors.empty()) {
    out += heading("AUTHOR") + "\n\t\t";
    for (const cli::Author& author : app.authors) {
      out += fmt::format("{} <{}>", author.name, author.email);
    }
  }
  out += "\n\n";

  if (!app.version.empty()) out += heading("VERSION") + "\n\t\t" + app.version;
  out += "\n\n";

  out += heading("COMMANDS") + "\n";
  for (const cli::Command& cmd : app.commands) {
    // The names are joined before colouring, so the commas are green too; the one tab parts them
    // from the usage text for the aligner.
    out += "   " + name(fmt::format("{}", fmt::join(cmd.Names(), ", "))) + "\t" + cmd.usage + "\n";
  }
  out += "\n\n";

  out += heading("OPTIONS") + "\n";
  for (const cli::Flag& flag : app.flags) {
    out += "\t\t";
    // Each alias brings its own comma, so alias "s" of flag "since" gives "-s, --since", and a
    // flag without aliases starts at the space.
    for (const std::string& alias : flag.aliases) out += name(fmt::format("-{}", alias)) + ",";
    out += fmt::format(" {}\n\t\t\t\t{}\n\n", name(fmt::format("--{} ", flag.name)), flag.usage);
  }

  // The constants are string_views, which need the conversion to std::string before + can join
  // them.
  out += heading("ENVIRONMENTAL VARIABLES") + "\n\t\t" + std::string(kEnvironment) + "\n\n";
  out += heading("DOCUMENTATION") + "\n\t\t" + std::string(kDocumentation) + "\n\n";
  out += heading("WEBSITE") + "\n\t\t" + std::string(kWebsite) + "\n";
  return out;
}

}  // namespace pomly::app
