// Announcing and accompanying sessions: the desktop notification and the bell
// when a session ends, the session command after it, and the ambient loop
// that plays during work sessions (and breaks, if wanted).
//
// Call contract for the run loop, on its own thread, for every session:
//   1. PlayAmbient(kind) when the session starts, before its countdown;
//   2. when the countdown has ended and the session is stored:
//      Notify(ended kind, next kind), which returns once the bell has played;
//   3. RunSessionCmd(ctx, settings' session_cmd); its error stops the timer.
// SetAmbientSound is called once, when the timer is created or resumed; its
// error means the timer must not start. Only RunSessionCmd and
// SetAmbientSound throw: every failure of a notification or a sound is
// printed as an error line and the cycle goes on.
#pragma once

#include <memory>
#include <string_view>

#include "internal/log/context.h"
#include "internal/models/timer_config.h"
#include "internal/platform/audio/output.h"
#include "internal/platform/notify/notify.h"
#include "internal/platform/process/process.h"
#include "internal/xdg/xdg.h"

namespace pomly::timer {

// What announcing touches outside the program, replaceable by tests.
struct AnnounceSeams {
  std::unique_ptr<audio::Output> output;  // the one sound output of the timer
  std::unique_ptr<notify::Notifier> notifier;
  std::unique_ptr<process::Runner> runner;  // starts the session command
  xdg::Dirs dirs;                           // the data folders searched for the icon
};

// The sound device, the desktop notifier, the program runner and the
// per-user folders of this process.
[[nodiscard]] AnnounceSeams SystemSeams();

// Not thread-safe: one thread (the run loop) makes every call. The output
// plays on its own thread meanwhile.
class Announcer {
 public:
  // opts are the timer's settings; they must outlive the announcer, and
  // changes to them are seen by later calls (except the ambient sound's name,
  // which SetAmbientSound reads once).
  Announcer(const models::TimerConfig& opts, AnnounceSeams seams);
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  // Prepares the ambient loop from the settings' ambient sound; none when that
  // name is empty. The output is left open at the sound's sample rate. Throws
  // the errors of PrepSoundStream (sound.h); the announcer then has no loop.
  void SetAmbientSound();

  // The start of a session of kind: with an ambient loop, the mix is emptied
  // and, for a work session or with the settings' sound-on-break, the loop is
  // added again, going on where it stopped; the output is reopened at the
  // loop's rate first if an end sound closed it. Breaks without sound-on-break
  // are silent. Without a loop nothing happens. Failures are printed.
  void PlayAmbient(std::string_view kind);

  // The end of a session of kind ended, with next to come. When the settings'
  // notify switch is on: shows "<ended> is finished" with the message for next
  // and the icon found in the data folders, then plays the break sound (after
  // a work session) or the work sound (after a break) to its end, unless that
  // is "off" or empty, and closes the output. Failures are printed; the
  // sound is tried even when the notification failed.
  void Notify(std::string_view ended, std::string_view next);

  // Runs command as the session command (session_cmd.h), with ctx's values
  // on its log record, env added to its environment and option naming the
  // setting; throws its errors.
  void RunSessionCmd(const log::Context& ctx, std::string_view command,
                     const process::ExtraEnv& env = {}, std::string_view option = "session_cmd");

  // True when SetAmbientSound prepared a loop.
  [[nodiscard]] bool HasAmbientSound() const { return ambient_ != nullptr; }

 private:
  void playEndSound(std::string_view name);

  const models::TimerConfig& opts_;
  AnnounceSeams seams_;
  std::shared_ptr<audio::Streamer> ambient_;  // the endless loop; kept between sessions
  int ambient_rate_ = 0;
};

}  // namespace pomly::timer
