#include "internal/platform/audio/stream.h"

#include <algorithm>
#include <utility>

#include "internal/errors/error.h"

namespace pomly::audio {

namespace {

class LoopStream final : public Streamer {
 public:
  explicit LoopStream(std::shared_ptr<SeekableStream> stream) : stream_(std::move(stream)) {}

  size_t Stream(std::span<float> out) override {
    const size_t want = out.size() / kChannels;
    size_t done = 0;
    while (done < want && !dead_) {
      const size_t got = stream_->Stream(out.subspan(done * kChannels));
      if (got > 0) just_rewound_ = false;
      done += got;
      if (done == want) break;
      // The stream drained. If it gave nothing since the last rewind it is
      // empty even at its start, and looping it would spin for ever.
      if (just_rewound_) {
        dead_ = true;
        break;
      }
      try {
        stream_->Seek(0);
      } catch (...) {
        dead_ = true;
        break;
      }
      just_rewound_ = true;
    }
    return done;
  }

 private:
  std::shared_ptr<SeekableStream> stream_;
  bool just_rewound_ = false;  // sought to the start and read nothing since
  bool dead_ = false;
};

class SeqStream final : public Streamer {
 public:
  explicit SeqStream(std::vector<std::shared_ptr<Streamer>> streams)
      : streams_(std::move(streams)) {}

  size_t Stream(std::span<float> out) override {
    const size_t want = out.size() / kChannels;
    size_t done = 0;
    while (done < want && next_ < streams_.size()) {
      const size_t asked = want - done;
      const size_t got = streams_[next_]->Stream(out.subspan(done * kChannels, asked * kChannels));
      done += got;
      if (got < asked) {
        // Drop a finished part at once: a decoded sound closes its file then.
        streams_[next_].reset();
        ++next_;
      }
    }
    return done;
  }

 private:
  std::vector<std::shared_ptr<Streamer>> streams_;
  size_t next_ = 0;
};

class SilenceStream final : public Streamer {
 public:
  explicit SilenceStream(int64_t frames) : left_(std::max<int64_t>(frames, 0)) {}

  size_t Stream(std::span<float> out) override {
    const size_t n = std::min<size_t>(out.size() / kChannels, static_cast<size_t>(left_));
    std::fill_n(out.begin(), n * kChannels, 0.0f);
    left_ -= static_cast<int64_t>(n);
    return n;
  }

 private:
  int64_t left_;
};

class CallbackStream final : public Streamer {
 public:
  explicit CallbackStream(std::function<void()> fn) : fn_(std::move(fn)) {}

  size_t Stream(std::span<float>) override {
    if (fn_) {
      auto fn = std::move(fn_);
      fn_ = nullptr;
      fn();
    }
    return 0;
  }

 private:
  std::function<void()> fn_;
};

// Linear interpolation between neighbouring source frames. Good enough for
// bells and ambient noise; it is only used when two sounds of different rates
// share one output.
class ResampleStream final : public Streamer {
 public:
  ResampleStream(std::shared_ptr<Streamer> stream, int from_rate, int to_rate)
      : stream_(std::move(stream)),
        step_(static_cast<double>(from_rate) / static_cast<double>(to_rate)) {}

  size_t Stream(std::span<float> out) override {
    const size_t want = out.size() / kChannels;
    if (!started_) {
      started_ = true;
      if (!nextFrame(cur_)) {
        drained_ = true;
      } else if (!nextFrame(next_)) {
        holdLast();
      }
    }
    size_t done = 0;
    while (done < want && !drained_) {
      while (pos_ >= 1.0) {
        if (last_) {
          drained_ = true;
          return done;
        }
        cur_ = next_;
        if (!nextFrame(next_)) holdLast();
        pos_ -= 1.0;
      }
      const float t = static_cast<float>(pos_);
      for (int c = 0; c < kChannels; ++c) {
        out[done * kChannels + c] = cur_[c] + (next_[c] - cur_[c]) * t;
      }
      ++done;
      pos_ += step_;
    }
    return done;
  }

 private:
  using Frame = std::array<float, kChannels>;

  // The source has ended: the last frame lasts one source frame, like the
  // others, so the converted sound keeps its duration.
  void holdLast() {
    next_ = cur_;
    last_ = true;
  }

  // Takes one frame from the source, refilling the read-ahead buffer as needed.
  bool nextFrame(Frame& frame) {
    if (buf_pos_ == buf_len_) {
      if (source_drained_) return false;
      buf_.resize(kBufferFrames * kChannels);
      buf_len_ = stream_->Stream(buf_);
      buf_pos_ = 0;
      if (buf_len_ < kBufferFrames) source_drained_ = true;
      if (buf_len_ == 0) return false;
    }
    for (int c = 0; c < kChannels; ++c) frame[c] = buf_[buf_pos_ * kChannels + c];
    ++buf_pos_;
    return true;
  }

  static constexpr size_t kBufferFrames = 512;
  std::shared_ptr<Streamer> stream_;
  double step_;       // source frames per output frame
  double pos_ = 0.0;  // position between cur_ and next_, in source frames
  Frame cur_{};
  Frame next_{};
  std::vector<float> buf_;
  size_t buf_len_ = 0;
  size_t buf_pos_ = 0;
  bool started_ = false;
  bool source_drained_ = false;
  bool last_ = false;  // cur_ is the source's last frame
  bool drained_ = false;
};

}  // namespace

std::shared_ptr<Streamer> Loop(std::shared_ptr<SeekableStream> stream) {
  return std::make_shared<LoopStream>(std::move(stream));
}

std::shared_ptr<Streamer> Seq(std::vector<std::shared_ptr<Streamer>> streams) {
  return std::make_shared<SeqStream>(std::move(streams));
}

std::shared_ptr<Streamer> Silence(int64_t frames) {
  return std::make_shared<SilenceStream>(frames);
}

std::shared_ptr<Streamer> Callback(std::function<void()> fn) {
  return std::make_shared<CallbackStream>(std::move(fn));
}

std::shared_ptr<Streamer> Resample(std::shared_ptr<Streamer> stream, int from_rate, int to_rate) {
  if (from_rate <= 0 || to_rate <= 0) {
    throw Errorf(Code::kInvalid, "invalid sample rates {} and {}", from_rate, to_rate);
  }
  if (from_rate == to_rate) return stream;
  return std::make_shared<ResampleStream>(std::move(stream), from_rate, to_rate);
}

}  // namespace pomly::audio
