// The mix behind an audio output: the set of streams playing at once and the
// summing of their frames into one buffer. Kept apart from the device so that
// the summing can be tested without sound hardware.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "internal/platform/audio/stream.h"

namespace pomly::audio {

// Thread-safe: Add and Clear may be called from any thread while another
// thread calls Fill.
class Mixer {
 public:
  // Starts playing stream with the next Fill.
  void Add(std::shared_ptr<Streamer> stream);

  // Stops every stream. The streams are released on the calling thread, after
  // the mix is unlocked, so a stream's destructor may take its time.
  void Clear();

  // Writes the sum of all playing streams to out (interleaved stereo), clamped
  // to [-1, 1], and silence where none plays. Streams that drain are removed
  // and released after the mix is unlocked.
  void Fill(std::span<float> out);

  [[nodiscard]] size_t size() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Streamer>> streams_;  // guarded by mu_
  std::vector<float> scratch_;                      // guarded by mu_
};

}  // namespace pomly::audio
