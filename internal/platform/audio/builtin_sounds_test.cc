// Checks the sounds built into the program: that they decode as what their
// names say, and that the bells and loops have the shape their use needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/platform/audio/decode.h"
#include "internal/platform/audio/test_streams.h"

namespace pomly::audio {
namespace {

using testing::Left;
using testing::ReadAll;

std::filesystem::path builtinDir() {
  if (const char* root = std::getenv("POMLY_SOURCE_DIR")) {
    return std::filesystem::path(root) / "internal" / "static" / "files";
  }
  // This file lives in internal/platform/audio of the same tree.
  return std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "static" / "files";
}

double rms(const std::vector<float>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(count));
}

struct Decoded {
  int rate;
  std::vector<float> mono;  // the left channel; the files are mono
};

Decoded decodeBuiltin(const std::string& name) {
  const auto path = builtinDir() / (name + ".ogg");
  EXPECT_LT(std::filesystem::file_size(path), 300u * 1024) << "keep the program small";
  auto stream = DecodeFile(path, Format::kOggVorbis);
  return {stream->sample_rate(), Left(ReadAll(*stream, 8192))};
}

class BellTest : public ::testing::TestWithParam<const char*> {};

// A bell rings at once and dies away by itself: the caller waits for its end
// before the next session starts.
TEST_P(BellTest, StrikesAtOnceAndFadesOut) {
  const Decoded bell = decodeBuiltin(GetParam());
  ASSERT_GT(bell.rate, 0);
  const auto rate = static_cast<size_t>(bell.rate);
  const double seconds = static_cast<double>(bell.mono.size()) / bell.rate;
  EXPECT_GE(seconds, 1.0);
  EXPECT_LE(seconds, 5.0);
  const auto first = std::minmax_element(bell.mono.begin(), bell.mono.begin() + rate / 20);
  EXPECT_GT(std::max(-*first.first, *first.second), 0.3f) << "audible within 50 ms";
  EXPECT_LT(rms(bell.mono, bell.mono.size() - rate / 10, rate / 10), 0.01) << "no cut-off tail";
}

INSTANTIATE_TEST_SUITE_P(Builtin, BellTest, ::testing::Values("bell", "loud_bell"));

class AmbientLoopTest : public ::testing::TestWithParam<const char*> {};

// An ambient sound repeats for a whole session: where its end meets its start
// there must be neither a gap, nor a swell, nor a click.
TEST_P(AmbientLoopTest, RepeatsWithoutASeam) {
  const Decoded loop = decodeBuiltin(GetParam());
  ASSERT_GT(loop.rate, 0);
  const auto rate = static_cast<size_t>(loop.rate);
  const std::vector<float>& s = loop.mono;
  ASSERT_GE(s.size(), 10 * rate) << "long enough not to sound repetitive";

  // Loudness of half-second windows through the loop, and of the one that
  // spans the seam.
  const size_t window = rate / 2;
  std::vector<double> levels;
  for (size_t i = 0; i + window <= s.size(); i += window) levels.push_back(rms(s, i, window));
  std::sort(levels.begin(), levels.end());
  std::vector<float> seam(s.end() - static_cast<std::ptrdiff_t>(window / 2), s.end());
  seam.insert(seam.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(window / 2));
  const double seam_level = rms(seam, 0, seam.size());
  EXPECT_GE(seam_level, levels.front() * 0.9);
  EXPECT_LE(seam_level, levels.back() * 1.1);
  EXPECT_GT(levels.front(), 0.001) << "no silent stretch";

  // The step from the last sample to the first is an ordinary one.
  std::vector<float> steps;
  for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
  std::sort(steps.begin(), steps.end());
  const float typical_large_step = steps[steps.size() * 999 / 1000];
  EXPECT_LE(std::abs(s.front() - s.back()), typical_large_step);
}

INSTANTIATE_TEST_SUITE_P(Builtin, AmbientLoopTest,
                         ::testing::Values("birds", "coffee_shop", "fireplace", "playground",
                                           "rain", "tick_tock", "wind"));

TEST(BuiltinIconTest, IsA256PixelRgbaPng) {
  std::ifstream in(builtinDir() / "icon.png", std::ios::binary);
  unsigned char head[26] = {};
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(head), sizeof head));
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(signature, signature + 8, head));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 12), 4), "IHDR");
  auto be32 = [&](int at) {
    return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
  };
  EXPECT_EQ(be32(16), 256);
  EXPECT_EQ(be32(20), 256);
  EXPECT_EQ(head[24], 8);  // bits per channel
  EXPECT_EQ(head[25], 6);  // RGBA
}

}  // namespace
}  // namespace pomly::audio
