// Audio streams: sources of interleaved stereo float frames that the output
// mixes, and the small combinators the timer needs on top of decoded sounds
// (endless loops, a sound followed by a completion callback, resampling).
//
// A stream is not thread-safe. Once it has been added to an output, only the
// output's playback thread touches it, until the mix is emptied or the output
// is closed; the owner may use it again after that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace pomly::audio {

// Every stream gives frames of two samples (left, right), each in [-1, 1].
inline constexpr int kChannels = 2;

class Streamer {
 public:
  virtual ~Streamer() = default;

  // Writes up to out.size() / kChannels frames to out and returns how many it
  // wrote. Returning fewer than asked means the stream is drained: every later
  // call returns 0. Must not throw once the stream has been handed to an
  // output; a stream that fails mid-way reports itself drained.
  virtual size_t Stream(std::span<float> out) = 0;
};

// A stream with a fixed sample rate that can be repositioned, such as a
// decoded sound file.
class SeekableStream : public Streamer {
 public:
  // Frames per second of the stream's own timeline.
  [[nodiscard]] virtual int sample_rate() const = 0;
  // Index of the next frame that Stream will give.
  [[nodiscard]] virtual int64_t position() const = 0;
  // Moves to frame (0 is the start). A seek also undoes a drained state.
  // Throws pomly::Error when the position cannot be reached.
  virtual void Seek(int64_t frame) = 0;
};

// Plays stream for ever: when it drains, it is sought back to frame 0 and goes
// on. Its position is kept between uses, so removing the loop from a mix and
// adding it again later resumes where it stopped. A stream that gives no
// frames at all right after a seek ends the loop instead of spinning.
[[nodiscard]] std::shared_ptr<Streamer> Loop(std::shared_ptr<SeekableStream> stream);

// Plays the streams one after another; drained when the last one is.
[[nodiscard]] std::shared_ptr<Streamer> Seq(std::vector<std::shared_ptr<Streamer>> streams);

// Gives frames of silence, then drains.
[[nodiscard]] std::shared_ptr<Streamer> Silence(int64_t frames);

// Gives no frames; calls fn once, the first time it is read. Inside a Seq it
// runs when everything before it has been read. On an output, fn runs on the
// playback thread while the mix is locked: it must return quickly and must not
// call back into the output (signal another thread instead).
[[nodiscard]] std::shared_ptr<Streamer> Callback(std::function<void()> fn);

// Converts stream from from_rate to to_rate frames per second by linear
// interpolation. Returns stream itself when the rates are equal. The converter
// reads ahead, so a resampled loop that is removed and added again may skip a
// few frames; add the loop itself where its position matters. Throws
// pomly::Error (Code::kInvalid) for a rate that is not positive.
[[nodiscard]] std::shared_ptr<Streamer> Resample(std::shared_ptr<Streamer> stream, int from_rate,
                                                 int to_rate);

}  // namespace pomly::audio
