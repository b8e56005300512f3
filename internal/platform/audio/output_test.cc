#include "internal/platform/audio/output.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "internal/platform/audio/test_streams.h"
#include "internal/testing/test_util.h"

namespace pomly::audio {
namespace {

using pomly::testing::ScopedEnv;
using pomly::testing::ScopedTempDir;
using testing::RampStream;
using testing::RampValue;
using testing::Tap;

// Plays through SDL's disk driver, which writes every buffer it pulls from
// the output to a file: what the file holds is what was really played.
class DiskOutputTest : public ::testing::Test {
 protected:
  DiskOutputTest()
      : driver_("SDL_AUDIODRIVER", "disk"),
        file_("SDL_DISKAUDIOFILE", (dir_ / "played.raw").string()),
        delay_("SDL_DISKAUDIODELAY", testing::FastDiskDelay()) {}

  // The frames written so far, as ramp indices of the left channel
  // (-1 for silence), after checking that the right channel mirrors the left.
  std::vector<int64_t> playedRampIndices() {
    std::ifstream in(dir_ / "played.raw", std::ios::binary);
    std::vector<float> samples;
    float pair[kChannels];
    while (in.read(reinterpret_cast<char*>(pair), sizeof pair)) {
      samples.insert(samples.end(), pair, pair + kChannels);
    }
    std::vector<int64_t> indices;
    for (size_t i = 0; i < samples.size(); i += kChannels) {
      EXPECT_EQ(samples[i + 1], -samples[i]) << "frame " << i / kChannels;
      if (samples[i] == 0.0f) continue;
      indices.push_back(std::lround(samples[i] * 65536.0f) - 1);
    }
    return indices;
  }

  ScopedTempDir dir_;
  ScopedEnv driver_;
  ScopedEnv file_;
  ScopedEnv delay_;
};

TEST_F(DiskOutputTest, PlayToEndPlaysTheWholeSoundBeforeReturning) {
  auto output = NewSdlOutput();
  output->Open(8000, 800);
  EXPECT_TRUE(output->IsOpen());
  EXPECT_EQ(output->sample_rate(), 8000);
  EXPECT_EQ(output->buffer_frames(), 800);
  PlayToEnd(*output, std::make_shared<RampStream>(3000, 8000));
  // Closing at once, as after an end-of-session bell, must not cut the sound.
  output->Close();
  EXPECT_FALSE(output->IsOpen());

  std::vector<int64_t> want(3000);
  for (int64_t i = 0; i < 3000; ++i) want[static_cast<size_t>(i)] = i;
  EXPECT_EQ(playedRampIndices(), want);
}

TEST_F(DiskOutputTest, LoopTakenOutOfTheMixResumesWhereItStopped) {
  constexpr int64_t kLoopFrames = 512;
  auto loop = Loop(std::make_shared<RampStream>(kLoopFrames, 8000));
  auto output = NewSdlOutput();
  output->Open(8000, 100);

  auto first = std::make_shared<Tap>(loop);
  output->Add(first);
  ASSERT_TRUE(first->WaitFor(1200));  // more than twice round the loop
  output->Clear();                    // a silent break
  auto second = std::make_shared<Tap>(loop);
  output->Add(second);
  ASSERT_TRUE(second->WaitFor(700));
  output->Close();

  const std::vector<int64_t> played = playedRampIndices();
  ASSERT_GE(played.size(), 1900u);
  EXPECT_EQ(played.front(), 0);
  for (size_t i = 1; i < played.size(); ++i) {
    ASSERT_EQ(played[i], (played[i - 1] + 1) % kLoopFrames) << "at played frame " << i;
  }
}

TEST_F(DiskOutputTest, ReopeningEmptiesTheMixAndClosingRefusesStreams) {
  auto output = NewSdlOutput();
  output->Open(8000, 100);
  auto endless = std::make_shared<Tap>(Loop(std::make_shared<RampStream>(300, 8000)));
  std::string error;
  std::thread player([&] {
    try {
      PlayToEnd(*output, endless);
    } catch (const Error& err) {
      error = err.what();
    }
  });
  ASSERT_TRUE(endless->WaitFor(200));
  // Opening again at another rate stops everything that was playing.
  output->Open(16000, 1600);
  player.join();
  EXPECT_EQ(error, "sound stopped before its end");
  EXPECT_EQ(output->sample_rate(), 16000);
  EXPECT_EQ(output->buffer_frames(), 1600);

  output->Close();
  output->Close();  // closing twice is harmless
  EXPECT_FALSE(output->IsOpen());
  EXPECT_ERROR(output->Add(std::make_shared<RampStream>(10, 8000)), "audio output is not open");
  EXPECT_ERROR(PlayToEnd(*output, std::make_shared<RampStream>(10, 8000)),
               "audio output is not open");
}

TEST(OutputErrorTest, MissingDeviceGivesTheSpeakerError) {
  ScopedEnv driver("SDL_AUDIODRIVER", "nosuchdriver");
  auto output = NewSdlOutput();
  try {
    output->Open(44100, 4410);
    FAIL() << "opened a device that does not exist";
  } catch (const Error& err) {
    const std::string text = err.what();
    const std::string prefix = "failed to initialize speaker: ";
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_NE(text.find("nosuchdriver"), std::string::npos) << "SDL's own text follows: " << text;
    EXPECT_EQ(err.code(), Code::kIo);
  }
  EXPECT_FALSE(output->IsOpen());
  // A later attempt with a working driver succeeds: the failure left no state.
  ScopedEnv dummy("SDL_AUDIODRIVER", "dummy");
  output->Open(44100, 4410);
  EXPECT_TRUE(output->IsOpen());
  output->Close();
}

// On a machine without a sound card, SDL's ALSA driver fails to open; the
// failure comes back as the error, and nothing is printed over the timer.
// Windows has no ALSA driver.
#ifndef _WIN32
TEST(OutputErrorTest, AlsaWithoutASoundCardPrintsNothing) {
  ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
  ScopedTempDir dir;
  const auto captured = dir / "stderr.txt";
  auto output = NewSdlOutput();
  bool opened = false;
  std::string error;
  {
    std::fflush(stderr);
    int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    int saved = dup(2);
    dup2(fd, 2);
    close(fd);
    try {
      output->Open(44100, TenthOfASecond(44100));
      opened = true;
    } catch (const Error& err) {
      error = err.what();
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
  }
  output->Close();
  if (opened) GTEST_SKIP() << "this machine has a sound card";
  EXPECT_EQ(error.rfind("failed to initialize speaker: ", 0), 0u) << error;
  std::ifstream in(captured);
  std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printed, "");
}
#endif

}  // namespace
}  // namespace pomly::audio
