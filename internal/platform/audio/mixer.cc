/*
 * Sums the playing streams into each playback buffer; one mutex covers the stream list and the
 * scratch buffer, so Add and Clear wait while a mix is being summed.
 */
#include "internal/platform/audio/mixer.h"

#include <algorithm>

namespace pomly::audio {

void Mixer::Add(std::shared_ptr<Streamer> stream) {
  if (!stream) return;
  std::lock_guard lock(mu_);
  streams_.push_back(std::move(stream));
}

void Mixer::Clear() {
  std::vector<std::shared_ptr<Streamer>> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(streams_);
  }
}

size_t Mixer::size() const {
  std::lock_guard lock(mu_);
  return streams_.size();
}

void Mixer::Fill(std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  const size_t frames = out.size() / kChannels;
  std::vector<std::shared_ptr<Streamer>> drained;
  {
    std::lock_guard lock(mu_);
    scratch_.resize(frames * kChannels);
    for (auto it = streams_.begin(); it != streams_.end();) {
      size_t got = 0;
      try {
        // A stream must not call back into this mixer from here: mu_ is held and not recursive.
        got = (*it)->Stream(scratch_);
      } catch (...) {
        // A stream that fails is treated as finished; the playback thread
        // has nobody to report to.
        got = 0;
      }
      got = std::min(got, frames);
      for (size_t i = 0; i < got * kChannels; ++i) out[i] += scratch_[i];
      // A short count means the end: of 800 frames asked, 799 are still mixed, then the stream
      // goes.
      if (got < frames) {
        drained.push_back(std::move(*it));
        it = streams_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Clamping waits for the full sum, so 0.8 + 0.7 - 0.6 gives 0.9; clamping after each stream
  // would give 0.4.
  for (float& s : out) s = std::clamp(s, -1.0f, 1.0f);
}

}  // namespace pomly::audio
