#include "internal/platform/audio/decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "internal/platform/audio/test_streams.h"
#include "internal/platform/process/process.h"
#include "internal/testing/test_util.h"

namespace pomly::audio {
namespace {

using pomly::testing::ScopedTempDir;
using testing::ReadAll;

std::vector<std::byte> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

// Root mean square of one channel of interleaved stereo samples.
double rms(const std::vector<float>& samples, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(channel); i < samples.size(); i += kChannels, ++n) {
    sum += static_cast<double>(samples[i]) * samples[i];
  }
  return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
}

std::vector<float> slice(const std::vector<float>& samples, size_t frame, size_t frames) {
  auto begin = samples.begin() + static_cast<std::ptrdiff_t>(frame * kChannels);
  return {begin, begin + static_cast<std::ptrdiff_t>(frames * kChannels)};
}

struct FixtureCase {
  const char* name;
  const char* extension;
  Format format;
  int rate;
  int channels;
  // sox effects after the half-second 440 Hz tone at half volume; the result
  // always has the tone on the first channel and silence on the second
  // (mono sounds play on both).
  std::vector<std::string> effects;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class DecodeFormatTest : public ::testing::TestWithParam<FixtureCase> {
 protected:
  // Makes the fixture with sox and returns its path.
  std::filesystem::path makeFixture() {
    const FixtureCase& c = GetParam();
    auto path = dir_ / (std::string("tone") + c.extension);
    std::vector<std::string> args = {"-R",          "-n",
                                     "-r",          std::to_string(c.rate),
                                     "-c",          std::to_string(c.channels),
                                     path.string(), "synth",
                                     "0.5",         "sine",
                                     "440",         "vol",
                                     "0.5"};
    args.insert(args.end(), c.effects.begin(), c.effects.end());
    process::Run("sox", args, process::Stdio::kNull);
    return path;
  }

  ScopedTempDir dir_;
};

// The fixtures are made by sox, a Linux program that the Windows test
// program can't start under Wine; there the built-in sounds test covers
// decoding (Ogg Vorbis, from files and from memory).
#ifdef _WIN32
constexpr const char* kNeedsSox = "the fixtures are made by sox, which Windows lacks";
#endif

TEST_P(DecodeFormatTest, DecodesSeeksAndMatchesInMemoryDecoding) {
#ifdef _WIN32
  GTEST_SKIP() << kNeedsSox;
#endif
  const FixtureCase& c = GetParam();
  const auto path = makeFixture();
  auto stream = DecodeFile(path, c.format);
  EXPECT_EQ(stream->sample_rate(), c.rate);
  const std::vector<float> all = ReadAll(*stream, 777);
  const size_t frames = all.size() / kChannels;
  const size_t expected = static_cast<size_t>(c.rate / 2);
  if (c.format == Format::kMp3) {
    // The encoder adds its delay and pads to whole frames of 1152 samples.
    EXPECT_GE(frames, expected);
    EXPECT_LE(frames, expected + 2304);
  } else {
    EXPECT_EQ(frames, expected);
  }
  // The tone's level, measured where it sounds for sure (an MP3 starts with
  // the encoder's silent delay).
  const std::vector<float> body = slice(all, expected / 4, expected / 2);
  EXPECT_NEAR(rms(body, 0), 0.5 / std::sqrt(2.0), 0.02);
  if (c.channels == 1) {
    EXPECT_EQ(rms(all, 1), rms(all, 0)) << "mono plays on both channels";
  } else {
    EXPECT_LT(rms(all, 1), 0.01) << "the second channel is the file's second channel";
  }
  EXPECT_EQ(ReadAll(*stream).size(), 0u) << "a drained stream stays drained";

  // Back to the start, and into the middle.
  stream->Seek(0);
  EXPECT_EQ(stream->position(), 0);
  EXPECT_EQ(ReadAll(*stream, 100, 100), slice(all, 0, 100));
  const size_t middle = frames / 2;
  stream->Seek(static_cast<int64_t>(middle));
  EXPECT_EQ(stream->position(), static_cast<int64_t>(middle));
  if (c.format != Format::kMp3) {
    // An MP3 decoder restarted mid-stream lacks the bit reservoir of the
    // frames before, so its first samples differ; only the start is exact.
    EXPECT_EQ(ReadAll(*stream, 100, 100), slice(all, middle, 100));
  }

  auto from_memory = DecodeBytes("tone", readBytes(path), c.format);
  EXPECT_EQ(from_memory->sample_rate(), c.rate);
  EXPECT_EQ(ReadAll(*from_memory, 4096), all);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeFormatTest,
    ::testing::Values(
        FixtureCase{"Mp3Mono", ".mp3", Format::kMp3, 22050, 1, {}},
        FixtureCase{"Mp3Stereo", ".mp3", Format::kMp3, 44100, 2, {"remix", "1", "0"}},
        FixtureCase{"OggMono", ".ogg", Format::kOggVorbis, 22050, 1, {}},
        FixtureCase{"OggStereo", ".ogg", Format::kOggVorbis, 48000, 2, {"remix", "1", "0"}},
        FixtureCase{"FlacMono", ".flac", Format::kFlac, 16000, 1, {}},
        FixtureCase{"FlacStereo", ".flac", Format::kFlac, 44100, 2, {"remix", "1", "0"}},
        FixtureCase{"WavMono", ".wav", Format::kWav, 8000, 1, {}},
        FixtureCase{"WavStereo", ".wav", Format::kWav, 44100, 2, {"remix", "1", "0"}},
        // Of four channels the first two play: the tone and a silent one,
        // not a mix of the loud third and fourth.
        FixtureCase{
            "WavFourChannels", ".wav", Format::kWav, 22050, 4, {"remix", "1", "0", "1", "1"}}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return info.param.name; });

TEST(FormatFromExtensionTest, ComparesExactly) {
  EXPECT_EQ(FormatFromExtension(".mp3"), Format::kMp3);
  EXPECT_EQ(FormatFromExtension(".ogg"), Format::kOggVorbis);
  EXPECT_EQ(FormatFromExtension(".flac"), Format::kFlac);
  EXPECT_EQ(FormatFromExtension(".wav"), Format::kWav);
  for (const char* other : {".MP3", ".Ogg", "mp3", ".oga", ".opus", ".wave", "", "."}) {
    EXPECT_EQ(FormatFromExtension(other), std::nullopt) << other;
  }
}

TEST(DecodeErrorTest, MissingFileWrongFormatAndGarbage) {
#ifdef _WIN32
  GTEST_SKIP() << kNeedsSox;
#endif
  ScopedTempDir dir;
  const auto missing = dir / "missing.ogg";
  EXPECT_ERROR(DecodeFile(missing, Format::kOggVorbis),
               "open " + missing.string() + ": No such file or directory");
  try {
    (void)DecodeFile(missing, Format::kOggVorbis);
  } catch (const Error& err) {
    EXPECT_EQ(err.code(), Code::kNotFound);
  }

  // The extension chooses the decoder: a WAV file named .mp3 is refused.
  const auto wav = dir / "chime.wav";
  process::Run("sox", {"-n", "-r", "8000", "-c", "1", wav.string(), "synth", "0.1", "sine", "440"},
               process::Stdio::kNull);
  EXPECT_ERROR(
      DecodeFile(wav, Format::kMp3),
      "unable to decode " + wav.string() + " as MP3: the file holds sound of another format");
  EXPECT_ERROR(DecodeBytes("chime.flac", readBytes(wav), Format::kFlac),
               "unable to decode chime.flac as FLAC: the file holds sound of another format");

  const std::string text = "this is not a sound file at all, just some words";
  std::vector<std::byte> garbage(text.size());
  std::memcpy(garbage.data(), text.data(), text.size());
  try {
    (void)DecodeBytes("garbage.ogg", garbage, Format::kOggVorbis);
    ADD_FAILURE() << "garbage decoded";
  } catch (const Error& err) {
    EXPECT_EQ(std::string(err.what()).rfind("unable to decode garbage.ogg as Ogg Vorbis: ", 0), 0u)
        << err.what();
    EXPECT_EQ(err.code(), Code::kInvalid);
  }
  EXPECT_THROW((void)DecodeBytes("empty.wav", {}, Format::kWav), Error);
}

}  // namespace
}  // namespace pomly::audio
