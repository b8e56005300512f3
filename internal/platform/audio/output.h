// The audio output device and the playing of sounds on it: one mix of
// streams played at one sample rate, opened for each sound that must be heard
// (an end-of-session bell, the ambient loop) and closed again afterwards.
#pragma once

#include <memory>

#include "internal/platform/audio/stream.h"

namespace pomly::audio {

// The buffer the program asks for: one tenth of a second of frames, short
// enough that stopping a sound is heard at once.
[[nodiscard]] inline int TenthOfASecond(int sample_rate) { return sample_rate / 10; }

// The seam between the timer and the sound device; tests may put a fake in.
// Implementations are thread-safe: any method may be called from any thread
// while the output plays, except from a stream's Callback (see stream.h).
class Output {
 public:
  virtual ~Output() = default;

  // Opens the device at sample_rate frames per second, asking it to pull
  // buffer_frames frames at a time. An output that is already open is closed
  // first and its mix emptied. Throws pomly::Error with the text
  // "failed to initialize speaker: <device's own error>" (Code::kIo) when no
  // device can be opened; the output is then closed.
  virtual void Open(int sample_rate, int buffer_frames) = 0;

  // Adds stream to the mix; it plays from the next buffer on, at the
  // output's sample rate. Throws pomly::Error (Code::kNotOpen) with the text
  // "audio output is not open" when the output is closed.
  virtual void Add(std::shared_ptr<Streamer> stream) = 0;

  // Empties the mix; the device keeps playing silence.
  virtual void Clear() = 0;

  // Stops the device and empties the mix. Does nothing when already closed.
  virtual void Close() = 0;

  // The rate and buffer size of the last Open, 0 while closed.
  [[nodiscard]] virtual int sample_rate() const = 0;
  [[nodiscard]] virtual int buffer_frames() const = 0;
  [[nodiscard]] bool IsOpen() const { return sample_rate() != 0; }
};

// An output over SDL's audio subsystem; it uses SDL's default driver choice
// (PulseAudio, PipeWire, ALSA, ...) unless SDL_AUDIODRIVER names one.
[[nodiscard]] std::unique_ptr<Output> NewSdlOutput();

// Adds sound to output's mix and waits until it has played to its end and
// the device has taken its last frame. Throws pomly::Error (Code::kIo) with
// the text "sound stopped before its end" when the mix is emptied or the
// output closed or reopened meanwhile, and the errors of Add.
void PlayToEnd(Output& output, std::shared_ptr<Streamer> sound);

}  // namespace pomly::audio
