#include "timer/sound.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "internal/platform/audio/test_streams.h"
#include "internal/static/static_files.h"
#include "internal/testing/test_util.h"
#include "timer/announce_test_util.h"

namespace pomly::timer {
namespace {

using pomly::testing::ScopedEnv;
using pomly::testing::ScopedTempDir;
using testing::RecordingOutput;
using testing::ScopedCurrentDir;
using testing::WriteRampWav;

TEST(SoundExtensionTest, LastDotUnlessASeparatorFollows) {
  const struct {
    const char* name;
    const char* extension;
  } cases[] = {
      {"rain", ""},
      {"rain.ogg", ".ogg"},
      {"chime.MP3", ".MP3"},
      {"/music/sounds.d/chime", ""},
      {"C:\\sounds.d\\chime", ""},
      {"/music/sounds.d/chime.flac", ".flac"},
      {"archive.tar.wav", ".wav"},
      {"trailing.", "."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SoundExtension(c.name), c.extension) << c.name;
}

// Sounds are opened from a folder of the test's own, through a real output
// on SDL's disk driver.
class PrepSoundStreamTest : public ::testing::Test {
 protected:
  PrepSoundStreamTest()
      : driver_("SDL_AUDIODRIVER", "disk"),
        file_("SDL_DISKAUDIOFILE", (dir_ / "played.raw").string()),
        delay_("SDL_DISKAUDIODELAY", audio::testing::FastDiskDelay()),
        cwd_(dir_.path()),
        output_(dir_.path()) {}

  ScopedTempDir dir_;
  ScopedEnv driver_;
  ScopedEnv file_;
  ScopedEnv delay_;
  ScopedCurrentDir cwd_;
  RecordingOutput output_;
};

TEST_F(PrepSoundStreamTest, NamesWithoutExtensionAreBuiltIn) {
  for (const char* name : {"bell", "loud_bell", "rain", "tick_tock"}) {
    auto stream = PrepSoundStream(output_, name);
    const auto embedded = static_files::Read(std::string("files/") + name + ".ogg");
    ASSERT_TRUE(embedded.has_value());
    const int rate = stream->sample_rate();
    EXPECT_EQ(output_.sample_rate(), rate) << name;
    EXPECT_EQ(output_.buffer_frames(), rate / 10) << name;
    EXPECT_EQ(stream->position(), 0) << name;
    // A file of that name in the current folder is not what a bare name means.
    std::ofstream(dir_ / name) << "not a sound";
    EXPECT_NO_THROW((void)PrepSoundStream(output_, name)) << name;
  }
  output_.Close();
}

TEST_F(PrepSoundStreamTest, NamesWithExtensionAreUserFilesFromTheCurrentFolder) {
  // rain.ogg in the current folder is the user's file, not the built-in rain:
  // give it the bell's bytes and its length tells which one was opened.
  const auto bell = static_files::Read("files/bell.ogg");
  ASSERT_TRUE(bell.has_value());
  std::ofstream(dir_ / "rain.ogg", std::ios::binary)
      .write(reinterpret_cast<const char*>(bell->data()),
             static_cast<std::streamsize>(bell->size()));
  auto user = PrepSoundStream(output_, "rain.ogg");
  auto builtin_bell = PrepSoundStream(output_, "bell");
  EXPECT_EQ(audio::testing::ReadAll(*user).size(), audio::testing::ReadAll(*builtin_bell).size());

  WriteRampWav(dir_ / "tone.wav", 100, 22050, 1);
  auto tone = PrepSoundStream(output_, "tone.wav");
  EXPECT_EQ(tone->sample_rate(), 22050);
  EXPECT_EQ(output_.calls().back(), "open 22050 2205");
  output_.Close();
}

TEST_F(PrepSoundStreamTest, Failures) {
  WriteRampWav(dir_ / "chime.MP3", 100, 8000, 1);
  WriteRampWav(dir_ / "chime.aiff", 100, 8000, 1);
  std::ofstream(dir_ / "noise.flac") << "this is not FLAC";
  const std::string missing =
      pomly::testing::SystemText("No such file or directory", pomly::testing::kWin32FileNotFound);
  const struct {
    const char* name;
    std::string error;
    bool prefix = false;  // the decoder's own reason follows
  } cases[] = {
      // The extension is compared exactly, and only after the file was opened.
      {"chime.MP3", "sound file must be in mp3, ogg, flac, or wav format"},
      {"chime.aiff", "sound file must be in mp3, ogg, flac, or wav format"},
      {"missing.MP3", "open missing.MP3: " + missing},
      {"rain.ogg", "open rain.ogg: " + missing},
      // No extension in the last element: a built-in name, however it looks.
      {"/music/sounds.d/chime", "open files//music/sounds.d/chime.ogg: file does not exist"},
      {"sounds.d/chime", "open files/sounds.d/chime.ogg: file does not exist"},
      {"chime", "open files/chime.ogg: file does not exist"},
      {"icon", "open files/icon.ogg: file does not exist"},
      {"noise.flac", "unable to decode noise.flac as FLAC: ", true},
  };
  for (const auto& c : cases) {
    try {
      (void)PrepSoundStream(output_, c.name);
      ADD_FAILURE() << c.name << " was opened";
    } catch (const Error& err) {
      const std::string text = err.what();
      EXPECT_EQ(c.prefix ? text.substr(0, c.error.size()) : text, c.error) << c.name;
    }
  }
  // Nothing was opened for any of them.
  EXPECT_TRUE(output_.calls().empty());
}

TEST_F(PrepSoundStreamTest, NoDeviceGivesTheSpeakerError) {
  ScopedEnv driver("SDL_AUDIODRIVER", "nosuchdriver");
  try {
    (void)PrepSoundStream(output_, "bell");
    ADD_FAILURE() << "opened a device that does not exist";
  } catch (const Error& err) {
    EXPECT_EQ(std::string(err.what()).rfind("failed to initialize speaker: ", 0), 0u) << err.what();
  }
  EXPECT_FALSE(output_.IsOpen());
}

}  // namespace
}  // namespace pomly::timer
