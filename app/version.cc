// The version output: the version line, the address of this version's release
// page, and on request the check for a newer release.
#include "app/version.h"

#include <fmt/format.h>

#include <exception>
#include <optional>

#include "app/actions.h"
#include "app/app.h"
#include "internal/platform/http_client.h"
#include "internal/text/text.h"
#include "internal/timeutil/duration.h"
#include "internal/ui/print.h"

namespace pomly::app {
namespace {

// The release check of this program. The test build of the program
// (POMLY_RELEASE_TEST_BUILD, tests/e2e) also takes the base and the time
// limit from its environment, so that end-to-end tests can point it at a
// server of their own; the program built for users has no such way.
ReleaseCheck releaseCheckFor([[maybe_unused]] const cli::Context& ctx) {
  ReleaseCheck check = BuiltInReleaseCheck();
#ifdef POMLY_RELEASE_TEST_BUILD
  if (auto base = ctx.Getenv("POMLY_TEST_RELEASE_BASE")) check.base = *base;
  if (auto limit = ctx.Getenv("POMLY_TEST_RELEASE_TIME_LIMIT")) {
    check.time_limit = timeutil::ParseDuration(*limit);
  }
#endif
  return check;
}

// The tag that address names when it is the release page of a tag: the text
// after base and "/releases/tag/" up to the first white space. nullopt when
// the address doesn't begin so or names no tag.
std::optional<std::string> tagOf(std::string_view address, std::string_view base) {
  const std::string prefix = fmt::format("{}/releases/tag/", base);
  if (!address.starts_with(prefix)) return std::nullopt;
  std::string_view rest = address.substr(prefix.size());
  rest.remove_prefix(std::min(rest.find_first_not_of(text::kSpace), rest.size()));
  rest = rest.substr(0, rest.find_first_of(text::kSpace));
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

}  // namespace

std::string ReleasePage(std::string_view version) {
  return fmt::format("{}/releases/{}", POMLY_RELEASE_BASE, version);
}

ReleaseCheck BuiltInReleaseCheck() { return {POMLY_RELEASE_BASE, std::chrono::seconds(10), {}}; }

void checkForUpdates(const cli::App& app, const ReleaseCheck& check) {
  ui::Spinner spinner("Checking for updates...", check.spinner);

  // The release host answers the latest-release address with a redirect to
  // the page of that release's tag; only where the request ended matters.
  std::string address;
  try {
    address = platform::HttpFinalAddress(
        {fmt::format("{}/releases/latest", check.base), check.time_limit, 10});
  } catch (const std::exception&) {
    // What went wrong is not shown: every failure of the exchange reads the same.
    spinner.Stop();
    ui::PrintError("HTTP Error: Failed to check for update");
    return;
  }

  const std::optional<std::string> tag = tagOf(address, check.base);
  if (!tag) {
    spinner.Stop();
    ui::PrintError("Failed to get latest version");
    return;
  }
  if (*tag == app.version) {
    spinner.Success(
        fmt::format("Congratulations, you are using the latest version of {}", app.name));
    return;
  }
  // Any other tag counts as a new release, an older one too.
  spinner.Stop();
  ui::SetStyle(ui::Level::kWarning, ui::UpdateNoticeStyle());
  ui::PrintWarning(fmt::format("A new release of pomly is available: {} at {}", *tag, address));
}

void versionPrinter(cli::Context& ctx) {
  cli::PrintVersionLine(ctx);
  ctx.out() << ReleasePage(ctx.app().version) << "\n";
  ctx.out().flush();
  if (ctx.Getenv("POMLY_UPDATE_NOTIFIER").has_value()) {
    checkForUpdates(ctx.app(), releaseCheckFor(ctx));
  }
}

}  // namespace pomly::app
