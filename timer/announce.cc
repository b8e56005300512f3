#include "timer/announce.h"

#include <exception>
#include <string>

#include "internal/ui/print.h"
#include "timer/icon.h"
#include "timer/session_cmd.h"
#include "timer/sound.h"

namespace pomly::timer {

namespace {

// The one way a failure that must not stop the timer is handled: it is shown
// as an error line, "<what>: <error text>", and the caller carries on.
void reportAndContinue(std::string_view what, const std::exception& err) {
  ui::PrintError(std::string(what) + ": " + err.what());
}

constexpr std::string_view kSoundFailure = "unable to play sound";
constexpr std::string_view kNotifyFailure = "unable to display notification";

bool isNoSound(std::string_view name) { return name.empty() || name == "off"; }

}  // namespace

AnnounceSeams SystemSeams() {
  AnnounceSeams seams;
  seams.output = audio::NewSdlOutput();
  seams.notifier = notify::NewDesktopNotifier();
  seams.runner = std::make_unique<process::SystemRunner>();
  seams.dirs = xdg::Default();
  return seams;
}

Announcer::Announcer(const models::TimerConfig& opts, AnnounceSeams seams)
    : opts_(opts), seams_(std::move(seams)) {}

void Announcer::SetAmbientSound() {
  ambient_.reset();
  ambient_rate_ = 0;
  if (opts_.ambient_sound.empty()) return;
  auto stream = PrepSoundStream(*seams_.output, opts_.ambient_sound);
  ambient_rate_ = stream->sample_rate();
  ambient_ = audio::Loop(std::move(stream));
}

void Announcer::PlayAmbient(std::string_view kind) {
  if (!ambient_) return;
  audio::Output& output = *seams_.output;
  output.Clear();
  if (kind != models::kWork && !opts_.play_sound_on_break) return;
  try {
    // An end sound closes the output (or left it at its own rate).
    if (output.sample_rate() != ambient_rate_) {
      output.Open(ambient_rate_, audio::TenthOfASecond(ambient_rate_));
    }
    output.Add(ambient_);
  } catch (const std::exception& err) {
    reportAndContinue(kSoundFailure, err);
  }
}

void Announcer::Notify(std::string_view ended, std::string_view next) {
  if (!opts_.notify) return;
  const std::string title = std::string(ended) + " is finished";
  const std::string message = opts_.MessageOf(next);
  const std::string& sound = ended == models::kWork ? opts_.break_sound : opts_.work_sound;
  try {
    const std::filesystem::path icon = FindIcon(seams_.dirs, opts_.path_to_config);
    seams_.notifier->Show(title, message, icon);
  } catch (const std::exception& err) {
    reportAndContinue(kNotifyFailure, err);
  }
  if (isNoSound(sound)) return;
  playEndSound(sound);
}

void Announcer::playEndSound(std::string_view name) {
  audio::Output& output = *seams_.output;
  std::shared_ptr<audio::SeekableStream> stream;
  try {
    // Opening the output for the bell stops the ambient loop until the next
    // session starts it again.
    stream = PrepSoundStream(output, name);
  } catch (const std::exception& err) {
    reportAndContinue(kSoundFailure, err);
    return;
  }
  try {
    audio::PlayToEnd(output, std::move(stream));
  } catch (const std::exception& err) {
    reportAndContinue(kSoundFailure, err);
  }
  output.Clear();
  output.Close();
}

void Announcer::RunSessionCmd(const log::Context& ctx, std::string_view command,
                              const process::ExtraEnv& env, std::string_view option) {
  timer::RunSessionCmd(*seams_.runner, ctx, command, env, option);
}

}  // namespace pomly::timer
