/*
 * Runs an announcer against an SDL output on the disk driver and fakes for the notifier and the
 * program runner, then checks what was shown, played, printed and run. The fixture writes three
 * ramp WAV files, points the options at them and builds the announcer at the first call of
 * announcer(). Tests then drive Notify, SetAmbientSound with PlayAmbient, or RunSessionCmd. They
 * judge the sound twice: by the order of calls the output logged, and by the frames read back from
 * the file that each opening of the device wrote.
 */
#include "timer/announce.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "internal/testing/test_util.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"
#include "timer/announce_test_util.h"

namespace pomly::timer {
namespace {

using pomly::testing::ScopedEnv;
using pomly::testing::ScopedTempDir;
using testing::FakeNotifier;
using testing::FakeRunner;
using testing::Ramp;
using testing::RecordingOutput;
using testing::WriteRampWav;

// Sounds with sample values that tell them apart: the ambient loop plays
// 1..512, the break sound 1001..1300 and the work sound 2001..2400, each at a
// rate of its own.
constexpr int kLoopFrames = 512;
constexpr int kLoopRate = 8000;

// An announcer over a real output on SDL's disk driver, a fake notifier and a
// fake runner, with its error lines captured in plain text.
class AnnouncerTest : public ::testing::Test {
 protected:
  // The driver is chosen before any output opens. file_ guards a variable that
  // RecordingOutput::Open overwrites at each opening, so the change ends with the test.
  AnnouncerTest()
      : driver_("SDL_AUDIODRIVER", "disk"),
        file_("SDL_DISKAUDIOFILE", std::nullopt),
        delay_("SDL_DISKAUDIODELAY", audio::testing::FastDiskDelay()) {
    ui::ResetForTesting();
    ui::SetPlain(true);
    ui::SetOutput(&printed_);
    WriteRampWav(dir_ / "ambient.wav", kLoopFrames, kLoopRate, 1);
    WriteRampWav(dir_ / "break.wav", 300, 16000, 1001);
    WriteRampWav(dir_ / "work.wav", 400, 11025, 2001);
    opts_.notify = true;
    opts_.break_sound = (dir_ / "break.wav").string();
    opts_.work_sound = (dir_ / "work.wav").string();
    // Keyed by the session about to start, not the one that ended: Notify("Work session", "Short
    // break") shows "Take a breather".
    opts_.message = {{"Work session", "Pomly on your task"},
                     {"Short break", "Take a breather"},
                     {"Long break", "Take a long break"}};
    // The settings file itself is not written; its folder name, "pomly", is what decides where the
    // icon is looked for.
    opts_.path_to_config = (dir_ / "config" / "pomly" / "config.yml").string();
    // None of these folders exists until putIcon makes one, so an icon installed on the machine
    // cannot slip into the results.
    dirs_.data_home = (dir_ / "home").string();
    dirs_.data_dirs = {(dir_ / "share1").string(), (dir_ / "share2").string()};
  }
  ~AnnouncerTest() override { ui::ResetForTesting(); }

  // Built late so that a test can first change opts_ or dirs_. The pointers output_, notifier_ and
  // runner_ stay null until this has been called once. dirs_ is copied at that moment, whereas
  // later changes to opts_ still reach the announcer, which several tests use.
  Announcer& announcer() {
    if (!announcer_) {
      AnnounceSeams seams;
      auto output = std::make_unique<RecordingOutput>(dir_.path());
      auto notifier = std::make_unique<FakeNotifier>();
      auto runner = std::make_unique<FakeRunner>();
      // Taken before the moves below, which leave the unique_ptrs empty.
      output_ = output.get();
      notifier_ = notifier.get();
      runner_ = runner.get();
      seams.output = std::move(output);
      seams.notifier = std::move(notifier);
      seams.runner = std::move(runner);
      seams.dirs = dirs_;
      announcer_ = std::make_unique<Announcer>(opts_, std::move(seams));
    }
    return *announcer_;
  }

  // FindIcon checks that the path exists and doesn't read it, so three letters do for a picture.
  void putIcon(const std::filesystem::path& data_dir) {
    std::filesystem::create_directories(data_dir / "pomly" / "files");
    std::ofstream(data_dir / "pomly" / "files" / "icon.png") << "png";
  }

  // Members are destroyed from the last to the first: the announcer goes while the options it
  // reads, the environment settings and the folder with its sound files are still there. Keep
  // announcer_ below them.
  ScopedTempDir dir_;
  ScopedEnv driver_;
  ScopedEnv file_;
  ScopedEnv delay_;
  std::ostringstream printed_;
  models::TimerConfig opts_;
  xdg::Dirs dirs_;
  std::unique_ptr<Announcer> announcer_;
  // Borrowed from the objects handed to announcer_; not to be deleted here.
  RecordingOutput* output_ = nullptr;
  FakeNotifier* notifier_ = nullptr;
  FakeRunner* runner_ = nullptr;
};

// The title comes from the session that ended, the message and the bell from the next one. The
// buffer is a tenth of a second, rounded down: 16000 gives 1600 frames and 11025 gives 1102.
TEST_F(AnnouncerTest, EndOfEachKindNamesItAndRingsItsBell) {
  const struct {
    const char* ended;
    const char* next;
    const char* title;
    const char* message;
    const char* open;
    std::vector<int> bell;
  } cases[] = {
      {"Work session", "Short break", "Work session is finished", "Take a breather",
       "open 16000 1600", Ramp(300, 1001)},
      {"Work session", "Long break", "Work session is finished", "Take a long break",
       "open 16000 1600", Ramp(300, 1001)},
      {"Short break", "Work session", "Short break is finished", "Pomly on your task",
       "open 11025 1102", Ramp(400, 2001)},
      {"Long break", "Work session", "Long break is finished", "Pomly on your task",
       "open 11025 1102", Ramp(400, 2001)},
  };
  Announcer& a = announcer();
  // Counts the notifications and also the openings of the device, since each bell opens it once:
  // the third case is read from played-3.raw.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    a.Notify(c.ended, c.next);
    ++n;
    ASSERT_EQ(notifier_->shown.size(), static_cast<size_t>(n));
    EXPECT_EQ(notifier_->shown.back().title, c.title);
    EXPECT_EQ(notifier_->shown.back().message, c.message);
    // The whole bell has been played by the time Notify returns, and the
    // output is closed again.
    EXPECT_EQ(output_->Played(n), c.bell);
    // The log grows over all the cases, so just its last four entries belong to this bell.
    const std::vector<std::string> tail(output_->calls().end() - 4, output_->calls().end());
    EXPECT_EQ(tail, (std::vector<std::string>{c.open, "add", "clear", "close"}));
    EXPECT_FALSE(output_->IsOpen());
  }
  EXPECT_EQ(printed_.str(), "");
}

// The fixture's sounds stay set here, so this shows that notify governs the bells as well as the
// notifications.
TEST_F(AnnouncerTest, NotifyOffIsSilentWhateverTheSounds) {
  opts_.notify = false;
  announcer().Notify("Work session", "Short break");
  announcer().Notify("Short break", "Work session");
  EXPECT_TRUE(notifier_->shown.empty());
  EXPECT_TRUE(output_->calls().empty());
}

TEST_F(AnnouncerTest, SoundOffOrEmptyShowsTheNotificationOnly) {
  opts_.break_sound = "off";
  opts_.work_sound = "";
  announcer().Notify("Work session", "Short break");
  announcer().Notify("Short break", "Work session");
  EXPECT_EQ(notifier_->shown.size(), 2u);
  EXPECT_TRUE(output_->calls().empty());
  EXPECT_EQ(printed_.str(), "");
}

TEST_F(AnnouncerTest, FailedNotificationIsPrintedAndTheBellStillRings) {
  Announcer& a = announcer();
  // Can be set only after announcer() has made the notifier.
  notifier_->error = "The name org.freedesktop.Notifications was not provided";
  a.Notify("Work session", "Short break");
  EXPECT_EQ(printed_.str(),
            "unable to display notification: The name org.freedesktop.Notifications was not "
            "provided\n");
  EXPECT_EQ(output_->Played(1), Ramp(300, 1001));
}

TEST_F(AnnouncerTest, BellFailuresArePrintedAndTheCycleGoesOn) {
  // The content is proper WAV data, yet the expected line refuses the format, so the content does
  // not decide.
  WriteRampWav(dir_ / "chime.MP3", 100, 8000, 1);
  const struct {
    std::string sound;
    std::string line;
  } cases[] = {
      {(dir_ / "missing.wav").string(),
       "unable to play sound: open " + (dir_ / "missing.wav").string() + ": " +
           pomly::testing::SystemText("No such file or directory",
                                      pomly::testing::kWin32FileNotFound) +
           "\n"},
      {(dir_ / "chime.MP3").string(),
       "unable to play sound: sound file must be in mp3, ogg, flac, or wav format\n"},
      {"nosuchbell", "unable to play sound: open files/nosuchbell.ogg: file does not exist\n"},
  };
  Announcer& a = announcer();
  for (const auto& c : cases) {
    printed_.str("");
    // A value with no extension, such as "nosuchbell", is looked up as files/nosuchbell.ogg.
    opts_.break_sound = c.sound;
    a.Notify("Work session", "Short break");
    EXPECT_EQ(printed_.str(), c.line);
  }
  EXPECT_EQ(notifier_->shown.size(), std::size(cases));
  // The output was not even opened: a sound that can't be loaded fails before the device is
  // touched.
  EXPECT_TRUE(output_->calls().empty());
}

TEST_F(AnnouncerTest, IconIsTheFirstFoundInTheDataFolders) {
  opts_.break_sound = "off";
  const auto home_icon = (dir_ / "home" / "pomly" / "files" / "icon.png").string();
  const auto share2_icon = (dir_ / "share2" / "pomly" / "files" / "icon.png").string();
  Announcer& a = announcer();

  a.Notify("Work session", "Short break");
  EXPECT_EQ(notifier_->shown.back().icon, "") << "none anywhere: no icon";
  // The same announcer finds the new icon, so the search is made again at each Notify.
  putIcon(dir_ / "share2");
  a.Notify("Work session", "Short break");
  EXPECT_EQ(notifier_->shown.back().icon, share2_icon);
  putIcon(dir_ / "home");
  a.Notify("Work session", "Short break");
  EXPECT_EQ(notifier_->shown.back().icon, home_icon);

  // The folder name comes from where the settings file lives.
  opts_.path_to_config = (dir_ / "config" / "other" / "config.yml").string();
  // The path looked for is now other/files/icon.png, which neither folder holds, though both still
  // have the one under pomly.
  a.Notify("Work session", "Short break");
  EXPECT_EQ(notifier_->shown.back().icon, "");
}

// The parameter is the value of play_sound_on_break.
class AmbientTest : public AnnouncerTest, public ::testing::WithParamInterface<bool> {};

// Checks that values run on through the loop without a gap or a repeat,
// starting at first.
void ExpectLoopFrom(const std::vector<int>& played, int first, size_t at_least) {
  // Checked first because front() needs a frame. A failed ASSERT leaves just this function, so
  // callers wrap it in ASSERT_NO_FATAL_FAILURE.
  ASSERT_GE(played.size(), at_least);
  EXPECT_EQ(played.front(), first);
  for (size_t i = 1; i < played.size(); ++i) {
    // After 511 comes 511 % 512 + 1 = 512, and after 512 comes 512 % 512 + 1 = 1, the start of the
    // loop.
    ASSERT_EQ(played[i], played[i - 1] % kLoopFrames + 1) << "at played frame " << i;
  }
}

// Work, break and work again, with a bell between each: the loop is heard in
// work sessions, in the break only with sound-on-break, and each time goes on
// where it stopped, although a bell reopened the output at its own rate.
TEST_P(AmbientTest, LoopPlaysInWorkSessionsAndResumesAfterBells) {
  const bool sound_on_break = GetParam();
  opts_.play_sound_on_break = sound_on_break;
  opts_.ambient_sound = (dir_ / "ambient.wav").string();
  Announcer& a = announcer();
  a.SetAmbientSound();
  ASSERT_TRUE(a.HasAmbientSound());

  a.PlayAmbient("Work session");
  // 1200 frames are more than two turns of the 512-frame loop, so its seam is heard. Without the
  // wait, the bell could cut in before enough had played.
  ASSERT_TRUE(output_->WaitPlayed(1200));
  a.Notify("Work session", "Short break");
  a.PlayAmbient("Short break");
  // With the option off PlayAmbient adds no stream, and the wait would still be watching the
  // 300-frame bell.
  if (sound_on_break) {
    ASSERT_TRUE(output_->WaitPlayed(700));
  }
  a.Notify("Short break", "Work session");
  a.PlayAmbient("Work session");
  ASSERT_TRUE(output_->WaitPlayed(700));
  // Ends the last opening before its file is read, and accounts for the final "close" in the list
  // below.
  output_->Close();

  // PlayAmbient clears the output first, opens it if a bell has closed it, then adds the loop.
  // SetAmbientSound has already opened it for the first session, and a silent break leaves a lone
  // "clear".
  std::vector<std::string> want = {"open 8000 800", "clear", "add",   "open 16000 1600",
                                   "add",           "clear", "close", "clear"};
  if (sound_on_break) want.insert(want.end(), {"open 8000 800", "add"});
  want.insert(want.end(), {"open 11025 1102", "add", "clear", "close",  //
                           "clear", "open 8000 800", "add", "close"});
  EXPECT_EQ(output_->calls(), want);

  const std::vector<int> first_work = output_->Played(1);
  ASSERT_NO_FATAL_FAILURE(ExpectLoopFrom(first_work, 1, 1200));
  EXPECT_EQ(output_->Played(2), Ramp(300, 1001));
  // How far the loop ran past 1200 frames depends on timing, so the next value is worked out from
  // the last one heard: after 1290 frames that is 266, and the loop must resume at 267.
  int next = first_work.back() % kLoopFrames + 1;
  // Openings 1 and 2 were the first loop and the break bell. The work bell is number 4 if the loop
  // played in the break, otherwise 3.
  int opening = 3;
  if (sound_on_break) {
    const std::vector<int> in_break = output_->Played(opening++);
    ASSERT_NO_FATAL_FAILURE(ExpectLoopFrom(in_break, next, 700));
    next = in_break.back() % kLoopFrames + 1;
  }
  EXPECT_EQ(output_->Played(opening++), Ramp(400, 2001));
  ASSERT_NO_FATAL_FAILURE(ExpectLoopFrom(output_->Played(opening), next, 700));
  EXPECT_EQ(printed_.str(), "");
}

INSTANTIATE_TEST_SUITE_P(SoundOnBreak, AmbientTest, ::testing::Bool());

TEST_F(AnnouncerTest, NoAmbientSoundLeavesTheOutputAlone) {
  Announcer& a = announcer();
  a.SetAmbientSound();
  EXPECT_FALSE(a.HasAmbientSound());
  // With no ambient sound even the usual "clear" is left out.
  a.PlayAmbient("Work session");
  a.PlayAmbient("Short break");
  EXPECT_TRUE(output_->calls().empty());
}

TEST_F(AnnouncerTest, AmbientSoundThatCannotBePreparedIsAnError) {
  opts_.ambient_sound = "chime.MP3";  // the file is not there
  // Unlike a bell's failure, which is printed, this one is thrown to the caller.
  EXPECT_ERROR(announcer().SetAmbientSound(),
               "open chime.MP3: " + pomly::testing::SystemText("No such file or directory",
                                                               pomly::testing::kWin32FileNotFound));
  EXPECT_FALSE(announcer().HasAmbientSound());
  opts_.ambient_sound = "thunder";
  EXPECT_ERROR(announcer().SetAmbientSound(), "open files/thunder.ogg: file does not exist");
}

// Without a sound device the ambient sound cannot be set up, and bells and
// the loop's return after a bell fail with the device's error, printed.
TEST_F(AnnouncerTest, NoSoundDevice) {
  const std::string speaker = "failed to initialize speaker: ";
  opts_.ambient_sound = (dir_ / "ambient.wav").string();
  Announcer& a = announcer();
  {
    // Lasts to the end of this block; the disk driver is back for the second SetAmbientSound.
    ScopedEnv none("SDL_AUDIODRIVER", "nosuchdriver");
    try {
      a.SetAmbientSound();
      ADD_FAILURE() << "prepared an ambient sound without a device";
    } catch (const Error& err) {
      // rfind from position 0 tests for a prefix; the device's own text after it is not pinned
      // down.
      EXPECT_EQ(std::string(err.what()).rfind(speaker, 0), 0u) << err.what();
    }
    EXPECT_FALSE(a.HasAmbientSound());
  }
  a.SetAmbientSound();  // with the disk driver
  a.PlayAmbient("Work session");
  // The loop is already playing on the open device. The new driver name counts from the next
  // opening, which is the bell's, and then the loop's return.
  ScopedEnv none("SDL_AUDIODRIVER", "nosuchdriver");
  a.Notify("Work session", "Short break");
  a.PlayAmbient("Work session");
  const std::string line = "unable to play sound: " + speaker;
  std::istringstream lines(printed_.str());
  std::string first, second, rest;
  std::getline(lines, first);
  std::getline(lines, second);
  // Reads all that is left, newlines included, so an empty rest proves there were exactly two
  // lines.
  std::getline(lines, rest, '\0');
  EXPECT_EQ(first.rfind(line, 0), 0u) << first;
  EXPECT_EQ(second.rfind(line, 0), 0u) << second;
  EXPECT_EQ(rest, "");
  EXPECT_EQ(notifier_->shown.size(), 1u);
}

TEST_F(AnnouncerTest, SessionCommandGoesToTheRunner) {
  Announcer& a = announcer();
  a.RunSessionCmd({}, "notify-send 'session over'");
  ASSERT_EQ(runner_->calls.size(), 1u);
  // The single quotes keep "session over" together as one argument and are themselves dropped.
  EXPECT_EQ(runner_->calls[0], (std::vector<std::string>{"notify-send", "session over"}));
  EXPECT_EQ(runner_->stdios[0], process::Stdio::kNull);
}

}  // namespace
}  // namespace pomly::timer
