// Streams with known content for the audio tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/platform/audio/stream.h"

namespace pomly::audio::testing {

// The value of frame i of a ramp on the left channel: small multiples of a
// power of two, so they survive float arithmetic and a trip through a device
// exactly. The right channel carries the negated value.
inline float RampValue(int64_t i) { return static_cast<float>(i + 1) / 65536.0f; }

// A seekable in-memory ramp of a given number of frames.
class RampStream : public SeekableStream {
 public:
  RampStream(int64_t frames, int rate) : frames_(frames), rate_(rate) {}
  int sample_rate() const override { return rate_; }
  int64_t position() const override { return pos_; }
  void Seek(int64_t frame) override { pos_ = frame; }
  size_t Stream(std::span<float> out) override {
    size_t n = 0;
    while (n < out.size() / kChannels && pos_ < frames_) {
      out[n * kChannels] = RampValue(pos_);
      out[n * kChannels + 1] = -RampValue(pos_);
      ++n;
      ++pos_;
    }
    return n;
  }

 private:
  int64_t frames_;
  int rate_;
  int64_t pos_ = 0;
};

// Passes another stream through and counts the frames that were pulled, so
// that a test can wait until an output has really played something.
class Tap : public Streamer {
 public:
  explicit Tap(std::shared_ptr<Streamer> inner) : inner_(std::move(inner)) {}
  size_t Stream(std::span<float> out) override {
    const size_t got = inner_->Stream(out);
    {
      std::lock_guard lock(mu_);
      frames_ += static_cast<int64_t>(got);
    }
    cv_.notify_all();
    return got;
  }
  // Waits until at least frames have been pulled; false if that takes longer
  // than a generous limit (the output is stuck).
  bool WaitFor(int64_t frames) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return frames_ >= frames; });
  }

 private:
  std::shared_ptr<Streamer> inner_;
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t frames_ = 0;
};

// Reads stream in chunks of chunk_frames until it drains or max_frames have
// been read; returns the interleaved samples.
inline std::vector<float> ReadAll(Streamer& stream, size_t chunk_frames = 1000,
                                  size_t max_frames = 10'000'000) {
  std::vector<float> all;
  std::vector<float> buf(chunk_frames * kChannels);
  while (all.size() / kChannels < max_frames) {
    const size_t got = stream.Stream(buf);
    all.insert(all.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got * kChannels));
    if (got < chunk_frames) break;
  }
  return all;
}

// The left channel of interleaved samples.
inline std::vector<float> Left(const std::vector<float>& samples) {
  std::vector<float> left;
  for (size_t i = 0; i < samples.size(); i += kChannels) left.push_back(samples[i]);
  return left;
}

// The SDL_DISKAUDIODELAY that makes the disk driver pull the next buffer
// after 1 ms instead of in real time. None on Windows: there SDL's getenv
// hands out one shared buffer, so reading the delay would overwrite the file
// name the driver read just before, and it would write to a file named "1".
[[nodiscard]] inline std::optional<std::string> FastDiskDelay() {
#ifdef _WIN32
  return std::nullopt;
#else
  return "1";
#endif
}

}  // namespace pomly::audio::testing
