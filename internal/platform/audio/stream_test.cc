/*
 * Checks the stream combinators and the mixer against sources whose samples are known in advance.
 * Neighbouring ramp frames differ in value, so comparing left-channel lists shows which frames
 * came out, in what order, and whether one was lost or repeated. The combinators are read
 * directly, in chunks chosen to end at awkward places, while the mixer tests fill a buffer and
 * check both its samples and the number of streams still held.
 */
#include "internal/platform/audio/stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "internal/platform/audio/mixer.h"
#include "internal/platform/audio/test_streams.h"
#include "internal/testing/test_util.h"

namespace pomly::audio {
namespace {

using testing::Left;
using testing::RampStream;
using testing::RampValue;
using testing::ReadAll;

std::vector<float> ramp(std::initializer_list<int64_t> frames) {
  std::vector<float> v;
  for (int64_t f : frames) v.push_back(RampValue(f));
  return v;
}

// Cuts the buffer to the frames really delivered, so a drained stream shows as a shorter or empty
// result, not as trailing zeros.
std::vector<float> readFrames(Streamer& s, size_t frames) {
  std::vector<float> buf(frames * kChannels);
  buf.resize(s.Stream(buf) * kChannels);
  return Left(buf);
}

TEST(LoopTest, WrapsAroundAndKeepsItsPositionBetweenReads) {
  auto source = std::make_shared<RampStream>(5, 8000);
  auto loop = Loop(source);
  EXPECT_EQ(readFrames(*loop, 3), ramp({0, 1, 2}));
  // A later read, as after the loop was out of the mix for a while, resumes.
  EXPECT_EQ(readFrames(*loop, 9), ramp({3, 4, 0, 1, 2, 3, 4, 0, 1}));
  // Twelve frames of a five-frame source have been read, so the next one is 12 mod 5 = 2.
  EXPECT_EQ(readFrames(*loop, 1), ramp({2}));
  EXPECT_EQ(source->position(), 3);
}

TEST(LoopTest, EmptyOrUnseekableStreamEndsTheLoop) {
  // The first read gives nothing, the loop seeks to 0, and a second empty read ends it; without
  // that check this call would never return.
  EXPECT_TRUE(readFrames(*Loop(std::make_shared<RampStream>(0, 8000)), 10).empty());

  class NoSeek : public RampStream {
   public:
    NoSeek() : RampStream(2, 8000) {}
    void Seek(int64_t) override { throw Error("cannot seek"); }
  };
  auto loop = Loop(std::make_shared<NoSeek>());
  // The two frames read before the failed seek are still returned, and the exception stays inside
  // the loop.
  EXPECT_EQ(readFrames(*loop, 10), ramp({0, 1}));
  EXPECT_TRUE(readFrames(*loop, 10).empty());
}

TEST(SeqTest, PlaysPartsInOrderAndCallsBackAfterThem) {
  int calls = 0;
  size_t frames_before_callback = 0;
  std::vector<float> seen;
  auto seq = Seq({std::make_shared<RampStream>(3, 8000), Silence(2), Callback([&] {
                    ++calls;
                    frames_before_callback = seen.size();
                  }),
                  std::make_shared<RampStream>(2, 8000)});
  // Read in chunks that end in the middle of parts.
  for (size_t chunk : {2, 2, 4}) {
    auto got = readFrames(*seq, chunk);
    seen.insert(seen.end(), got.begin(), got.end());
    // The last chunk gets the second silent frame and the two ramp frames, 3 of the 4 asked, so
    // the sequence has drained.
    if (got.size() < chunk) break;
  }
  std::vector<float> want = ramp({0, 1, 2});
  want.insert(want.end(), {0.0f, 0.0f});
  auto tail = ramp({0, 1});
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(seen, want);
  EXPECT_EQ(calls, 1);
  // The callback ran in the read that produced frames 4..7, after the
  // silence: at that point 4 frames had been collected by earlier reads.
  EXPECT_EQ(frames_before_callback, 4u);
  EXPECT_TRUE(readFrames(*seq, 4).empty());
  EXPECT_EQ(calls, 1);
}

TEST(ResampleTest, InterpolatesBetweenSourceFrames) {
  auto up = Resample(std::make_shared<RampStream>(4, 8000), 8000, 16000);
  // Chunks of 3 end between source frames, so the fractional position must carry over from one
  // call to the next.
  std::vector<float> got = Left(ReadAll(*up, 3));
  // Every other frame is a source frame; the ones between are midpoints.
  std::vector<float> want;
  for (int i = 0; i < 3; ++i) {
    want.push_back(RampValue(i));
    want.push_back((RampValue(i) + RampValue(i + 1)) / 2);
  }
  // The last source frame lasts as long as the others.
  want.insert(want.end(), {RampValue(3), RampValue(3)});
  // Ramp values and their midpoints are exact in float, so plain equality holds.
  EXPECT_EQ(got, want);

  auto down = Resample(std::make_shared<RampStream>(9, 16000), 16000, 8000);
  // The step is 2, so nine source frames are sampled at 0, 2, 4, 6 and 8; position 10 lies past
  // the end.
  EXPECT_EQ(Left(ReadAll(*down, 2)), ramp({0, 2, 4, 6, 8}));

  auto same = std::make_shared<RampStream>(9, 8000);
  EXPECT_EQ(Resample(same, 8000, 8000), same);
  EXPECT_ERROR(Resample(same, 0, 8000), "invalid sample rates 0 and 8000");
}

// A stream of one constant value on both channels.
class Constant : public Streamer {
 public:
  Constant(float value, size_t frames) : value_(value), left_(frames) {}
  size_t Stream(std::span<float> out) override {
    size_t n = std::min(out.size() / kChannels, left_);
    std::fill_n(out.begin(), n * kChannels, value_);
    left_ -= n;
    return n;
  }

 private:
  float value_;
  size_t left_;
};

TEST(MixerTest, SumsClampsAndDropsDrainedStreams) {
  Mixer mixer;
  // Starts at 9 so that the zeros expected below must have been written by Fill.
  std::vector<float> out(4 * kChannels, 9.0f);
  mixer.Fill(out);
  EXPECT_EQ(out, std::vector<float>(8, 0.0f)) << "an empty mix is silence";

  mixer.Add(std::make_shared<Constant>(0.25f, 100));
  mixer.Add(std::make_shared<Constant>(0.125f, 6));
  mixer.Add(std::make_shared<Constant>(0.75f, 2));
  mixer.Fill(out);
  // The first two frames sum to 0.25 + 0.125 + 0.75 = 1.125 and clamp to 1; then the 0.75 stream
  // is gone.
  EXPECT_EQ(Left(out), (std::vector<float>{1.0f, 1.0f, 0.375f, 0.375f}));
  EXPECT_EQ(mixer.size(), 2u) << "the two-frame stream drained";
  mixer.Fill(out);
  // Four of the 0.125 stream's six frames went into the first fill, so it covers only two here.
  EXPECT_EQ(Left(out), (std::vector<float>{0.375f, 0.375f, 0.25f, 0.25f}));
  EXPECT_EQ(mixer.size(), 1u);

  mixer.Add(std::make_shared<Constant>(-3.0f, 100));
  mixer.Fill(out);
  // 0.25 - 3 = -2.75, which clamps at the lower bound.
  EXPECT_EQ(Left(out), std::vector<float>(4, -1.0f));

  mixer.Clear();
  EXPECT_EQ(mixer.size(), 0u);
  mixer.Fill(out);
  EXPECT_EQ(out, std::vector<float>(8, 0.0f));
}

TEST(MixerTest, AThrowingStreamIsDroppedAndTheOthersPlayOn) {
  class Broken : public Streamer {
    size_t Stream(std::span<float>) override { throw Error("decoder failed"); }
  };
  Mixer mixer;
  mixer.Add(std::make_shared<Broken>());
  mixer.Add(std::make_shared<Constant>(0.5f, 100));
  std::vector<float> out(2 * kChannels);
  mixer.Fill(out);
  // Fill lets no exception out, and the healthy stream's samples arrive unchanged on both
  // channels.
  EXPECT_EQ(out, std::vector<float>(4, 0.5f));
  EXPECT_EQ(mixer.size(), 1u);
}

}  // namespace
}  // namespace pomly::audio
