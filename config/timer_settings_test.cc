/*
 * Tests the path from settings file, first-run answers and flags to a finished timer record,
 * comparing whole files, whole records and exact printed text. Most tests go through the fixture's
 * fill and fromFile, which run FillTimerConfig on a config.yml in a temporary folder and leave the
 * output in out_. The last two call Timer itself and therefore depend on process-wide state: the
 * file paths they set and the shared record, which the fixture empties before and after each of
 * its tests.
 */
#include "config/timer_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/paths.h"
#include "internal/testing/test_util.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"

namespace pomly::config {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;
using timeutil::Duration;

// What a first run writes when each question gets a blank line, with the keys in alphabetical
// order. It is compared byte for byte, so a new or changed first-run default has to be entered
// here too. FirstRunAnswersReplaceTheirDefaults edits a copy of it to build its own expectation.
const std::string kAllDefaultsFile =
    "auto_start_break: true\n"
    "auto_start_work: false\n"
    "break_sound: bell\n"
    "dark_theme: true\n"
    "long_break_duration: 15m\n"
    "long_break_interval: 4\n"
    "long_break_msg: Take a long break\n"
    "notify: true\n"
    "session_cmd: \"\"\n"
    "short_break_duration: 5m\n"
    "short_break_msg: Take a breather\n"
    "sound: \"\"\n"
    "sound_on_break: false\n"
    "strict: false\n"
    "work_duration: 25m\n"
    "work_msg: Pomly on your task\n"
    "work_sound: loud_bell\n";

// Binary mode keeps line ends as they are on disk, so the comparison with kAllDefaultsFile is
// exact on Windows too.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream closes on return, so the text is on disk before the code under test opens the file.
void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The form a warning takes in plain mode, without label or colours; the line feed is the one the
// printer adds.
std::string warning(std::string_view key, int n) {
  return fmt::format("config error: invalid {} value, using default ({})\n", key, n);
}

class TimerSettingsTest : public ::testing::Test {
 protected:
  // The reset goes first because it would undo the plain mode and the output chosen after it.
  void SetUp() override {
    ui::ResetForTesting();
    ui::SetPlain(true);
    ui::SetOutput(&out_);
    ResetTimerConfigForTesting();
  }
  // The interface state and the shared record belong to the process, not to the fixture, and would
  // otherwise carry over into the next test.
  void TearDown() override {
    ui::ResetForTesting();
    ResetTimerConfigForTesting();
  }

  // The fixture only names this path. Until a test writes the file, a fill takes the first-run
  // branch.
  fs::path settingsPath() const { return tmp_ / "config.yml"; }

  // Fills a fresh record from the settings file, answering the first-run
  // questions with answers, and gives it back.
  models::TimerConfig fill(const std::string& answers = "", OverrideFlags flags = {}) {
    std::istringstream in(answers);
    ui::StreamLineReader reader(in);
    models::TimerConfig c;
    // No run settings are asked for here, so a daily goal in the file or the flags isn't parsed in
    // tests that use this helper.
    FillTimerConfig(c, {settingsPath().string(), "/data/pomly.db", &reader, std::move(flags)});
    return c;
  }

  // The record for a settings file holding text, with the printed output.
  models::TimerConfig fromFile(const std::string& text, OverrideFlags flags = {}) {
    writeFile(settingsPath(), text);
    // Dropping earlier output leaves just the warnings of this fill in out_, which lets callers
    // compare the whole text.
    out_.str("");
    return fill("", std::move(flags));
  }

  testing::ScopedTempDir tmp_;
  std::ostringstream out_;
};

// The run settings are read with the record from the same file and flags; a
// goal that doesn't read is handed back, not thrown, so the record is still
// filled (edit-config needs it to open the file and fix the goal).
TEST_F(TimerSettingsTest, RunSettingsComeWithTheRecordAndTheirErrorIsKept) {
  writeFile(settingsPath(), "work_duration: 30m\ndaily_goal: 4h\nsession_start_cmd: dnd on\n");
  // Empty input is enough because the settings file exists, so no question is asked.
  std::istringstream in;
  ui::StreamLineReader reader(in);
  models::TimerConfig c;
  RunSettings run;
  std::optional<Error> error;
  OverrideFlags flags;
  // Only the command is overridden: the goal has to come from the file and the command from the
  // flag in the same fill.
  flags.run.session_start_cmd = "other";
  FillTimerConfig(c, {settingsPath().string(), "/db", &reader, flags}, &run, &error);
  EXPECT_EQ(run.daily_goal->duration, std::chrono::hours(4));
  EXPECT_EQ(run.session_start_cmd, "other");
  EXPECT_FALSE(error);
  // The stored record knows nothing of them.
  EXPECT_EQ(models::EncodeTimerConfig(c).find("goal"), std::string::npos);

  writeFile(settingsPath(), "work_duration: 30m\ndaily_goal: lots\n");
  // Clearing the record makes the 30 minutes below proof of the second fill, as the first one
  // stored the same length. The run settings are not cleared and keep their earlier values,
  // because a failed parse assigns nothing.
  c = {};
  FillTimerConfig(c, {settingsPath().string(), "/db", &reader, {}}, &run, &error);
  EXPECT_EQ(c.DurationOf(models::kWork), std::chrono::minutes(30));
  ASSERT_TRUE(error);
  EXPECT_EQ(std::string(error->what()),
            "config error: daily_goal: invalid daily goal \"lots\": use a length of work such as "
            "4h or a number of work sessions such as 8");
}

TEST_F(TimerSettingsTest, FirstRunWithEveryDefaultWritesTheWholeFile) {
  // The first line is taken before the four numbers; the other four accept the defaults for work,
  // short break, long break and interval, in that order.
  models::TimerConfig c = fill("\n\n\n\n\n");
  EXPECT_EQ(readFile(settingsPath()), kAllDefaultsFile);
  // The mask drops the set-id and sticky bits, leaving the nine read, write and execute bits to
  // compare.
  EXPECT_EQ(fs::status(settingsPath()).permissions() & fs::perms::all,
            testing::ShownPerms(fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::others_read));

  // The output ends with the saved message after the last question.
  const std::string out = out_.str();
  // The line feed after the question comes from CreateTimerConfig, since the question itself ends
  // without one. Of the three at the end, two are in the message and the printer adds the third.
  const std::string tail =
      "Work sessions before long break (default: 4): \n"
      "Your settings have been saved. Thanks for using Pomly!\n\n\n";
  // Has to stop the test when it fails: with shorter output the subtraction below would wrap
  // around and substr would throw.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_EQ(out.find("config error"), std::string::npos);

  // The record is filled from the new settings as a later run would fill it.
  models::TimerConfig want;
  // The kinds are spelled out instead of taken from the constants, so a change of a constant's
  // text, which is the key in these maps, shows up here.
  want.duration = {
      {"Work session", minutes(25)}, {"Short break", minutes(5)}, {"Long break", minutes(15)}};
  want.message = {{"Work session", "Pomly on your task"},
                  {"Short break", "Take a breather"},
                  {"Long break", "Take a long break"}};
  want.break_sound = "bell";
  want.work_sound = "loud_bell";
  want.path_to_config = settingsPath().string();
  want.path_to_db = "/data/pomly.db";
  want.long_break_interval = 4;
  want.notify = true;
  want.dark_theme = true;
  want.auto_start_break = true;
  // Compares the whole record, so the fields not set in want, such as strict and ambient_sound,
  // must have kept their initial values.
  EXPECT_EQ(c, want);

  // A later run reads the same record back from the file, without questions.
  out_.str("");
  // There are no answers to give, so a question would end in an error. Equality therefore shows
  // that the file alone is enough to rebuild the record.
  EXPECT_EQ(fill(), want);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(TimerSettingsTest, FirstRunAnswersReplaceTheirDefaults) {
  // The blank line passes the opening prompt and 50 sets work. For the short break 0 is refused
  // and the question repeats, taking 10; " 20 " is trimmed for the long break, and 3 is the
  // interval.
  models::TimerConfig c = fill("\n50\n0\n10\n 20 \n3\n");
  std::string want = kAllDefaultsFile;
  auto replace = [&](const std::string& from, const std::string& to) {
    // The old text must occur in the file: if find came back empty-handed, replace would throw on
    // the position it returns.
    want.replace(want.find(from), from.size(), to);
  };
  replace("long_break_duration: 15m", "long_break_duration: 20m");
  replace("long_break_interval: 4", "long_break_interval: 3");
  replace("short_break_duration: 5m", "short_break_duration: 10m");
  replace("work_duration: 25m", "work_duration: 50m");
  EXPECT_EQ(readFile(settingsPath()), want);
  EXPECT_EQ(c.DurationOf(models::kWork), minutes(50));
  EXPECT_EQ(c.DurationOf(models::kShortBreak), minutes(10));
  EXPECT_EQ(c.DurationOf(models::kLongBreak), minutes(20));
  EXPECT_EQ(c.long_break_interval, 3);
  EXPECT_NE(out_.str().find("Expected an integer that must be greater than zero\n"),
            std::string::npos);
}

TEST_F(TimerSettingsTest, FirstRunStopsWithoutAFileWhenInputEnds) {
  // The input covers the opening prompt and the work length, then ends. The dialogue throws before
  // anything is written, so a later run starts with the questions again.
  EXPECT_ERROR(fill("\n30\n"),
               "Unable to initialise Pomly settings from the configuration file: standard input "
               "ended before the first-run questions were answered");
  EXPECT_FALSE(fs::exists(settingsPath()));
}

TEST_F(TimerSettingsTest, SettingsFileFailuresAreReported) {
  const std::string prefix = "Unable to initialise Pomly settings from the configuration file: ";
  // Three ways for an existing file to be unusable: YAML that doesn't parse, YAML that is a list
  // instead of a mapping, and a folder in the file's place. None of them may start the first-run
  // dialogue.
  writeFile(settingsPath(), "work_duration: [25\n");
  EXPECT_ERROR(fill(), prefix +
                           "While parsing config: line 2, column 1: end of sequence flow "
                           "not found");
  writeFile(settingsPath(), "- 25\n");
  EXPECT_ERROR(fill(), prefix +
                           "While parsing config: the top level is not a mapping of keys "
                           "to values");
  fs::remove(settingsPath());
  fs::create_directory(settingsPath());
#ifdef _WIN32
  // Windows won't open a folder as a file at all.
  EXPECT_ERROR(fill(), prefix + "open " + settingsPath().string() + ": " +
                           testing::SystemText("", testing::kWin32AccessDenied));
#else
  EXPECT_ERROR(fill(), prefix + "read " + settingsPath().string() + ": Is a directory");
#endif

  // The new file can't be written: its folder is gone.
  models::TimerConfig c;
  // A missing folder reads as a missing file, so the dialogue runs and needs its five lines. The
  // failure comes from the write at the end, and has the same prefix because the first run happens
  // inside InitTimerConfig.
  std::istringstream in("\n\n\n\n\n");
  ui::StreamLineReader reader(in);
  const std::string missing = (tmp_ / "gone" / "config.yml").string();
  EXPECT_ERROR(FillTimerConfig(c, {missing, "/db", &reader, {}}),
               prefix + "open " + missing + ": No such file or directory");
}

TEST_F(TimerSettingsTest, FileValuesWithFallbacksAndWarningsInOrder) {
  struct Case {
    std::string file;
    Duration work, short_break, long_break;
    int64_t interval;
    std::string warnings;
  };
  const std::string interval_warning = warning("long_break_interval", 4);
  // A valid interval for the rows about lengths, which keeps the interval warning out of their
  // expected output.
  const std::string full = "long_break_interval: 2\n";
  // An empty file lacks all four values and so shows the full warning order. The interval is read
  // more leniently than the lengths: '0x10' counts as 16 and 3.9 as 3, while a work length of 25.5
  // is refused and falls back to 25.
  const Case cases[] = {
      {"", minutes(25), minutes(5), minutes(15), 4,
       interval_warning + warning("work_duration", 25) + warning("short_break_duration", 5) +
           warning("long_break_duration", 15)},
      {full + "work_duration: 45\nshort_break_duration: 1h\nlong_break_duration: 90s\n",
       minutes(45), hours(1), std::chrono::seconds(90), 2, ""},
      {full + "work_duration: 25.5\nshort_break_duration: 7\nlong_break_duration: 20\n",
       minutes(25), minutes(7), minutes(20), 2, warning("work_duration", 25)},
      // The older minute keys are read only when the new key is empty.
      {full + "work_duration: ''\nwork_mins: 50\nshort_break_mins: 9\nshort_break_duration: 3m\n"
              "long_break_mins: 30\n",
       minutes(50), minutes(3), minutes(30), 2, ""},
      // A length of nothing or less can't be counted down: like nonsense, it
      // takes the default with a warning.
      {full + "work_duration: 0\nshort_break_duration: -5m\nlong_break_duration: soon\n",
       minutes(25), minutes(5), minutes(15), 2,
       warning("work_duration", 25) + warning("short_break_duration", 5) +
           warning("long_break_duration", 15)},
      {"long_break_interval: 0\nwork_duration: x\nshort_break_duration: 5m\n"
       "long_break_duration: y\n",
       minutes(25), minutes(5), minutes(15), 4,
       interval_warning + warning("work_duration", 25) + warning("long_break_duration", 15)},
      {"long_break_interval: -3\nwork_duration: 1m\nshort_break_duration: 1m\n"
       "long_break_duration: 1m\n",
       minutes(1), minutes(1), minutes(1), 4, interval_warning},
      {"long_break_interval: '0x10'\nwork_duration: 1m\nshort_break_duration: 1m\n"
       "long_break_duration: 1m\n",
       minutes(1), minutes(1), minutes(1), 16, ""},
      {"long_break_interval: 3.9\nwork_duration: 1m\nshort_break_duration: 1m\n"
       "long_break_duration: 1m\n",
       minutes(1), minutes(1), minutes(1), 3, ""},
      // Keys are matched without regard to case.
      {"Long_Break_Interval: 5\nWORK_DURATION: 40\nShort_Break_Duration: 2m\n"
       "LONG_BREAK_DURATION: 1h30m\n",
       minutes(40), minutes(2), minutes(90), 5, ""},
  };
  for (const Case& c : cases) {
    models::TimerConfig got = fromFile(c.file);
    EXPECT_EQ(got.DurationOf(models::kWork), c.work) << c.file;
    EXPECT_EQ(got.DurationOf(models::kShortBreak), c.short_break) << c.file;
    EXPECT_EQ(got.DurationOf(models::kLongBreak), c.long_break) << c.file;
    EXPECT_EQ(got.long_break_interval, c.interval) << c.file;
    // The exact text is compared, so a missing, extra or reordered warning fails the row.
    EXPECT_EQ(out_.str(), c.warnings) << c.file;
  }
}

TEST_F(TimerSettingsTest, WarningsCarryTheWarningLabel) {
  // This reset takes back the plain mode set by SetUp, so the label and colours are printed; the
  // output then has to be pointed at out_ again.
  ui::ResetForTesting();
  ui::SetOutput(&out_);
  (void)fromFile("long_break_interval: 2\nwork_duration: 5m\nshort_break_duration: 5m\n");
  // The long break is the one length the file leaves out, hence a single warning.
  EXPECT_EQ(out_.str(),
            "\x1b[30;43m WARNING \x1b[0m \x1b[33mconfig error: invalid long_break_duration value, "
            "using default (15)\x1b[0m\n");
}

TEST_F(TimerSettingsTest, SwitchesTextsAndMessagesFromTheFile) {
  // Valid lengths and interval for both records, so that the two differ only in the keys under
  // test.
  const std::string lengths =
      "long_break_interval: 4\nwork_duration: 25m\nshort_break_duration: 5m\n"
      "long_break_duration: 15m\n";
  // An empty file: the dark theme, and every other switch off.
  models::TimerConfig bare = fromFile(lengths);
  // The theme is the one switch that is on when its key is missing.
  EXPECT_TRUE(bare.dark_theme);
  // The first-run default for notify is true, but those defaults are registered only while a
  // settings file is being created. An existing file without the key reads as false.
  EXPECT_FALSE(bare.notify);
  EXPECT_FALSE(bare.auto_start_break);
  EXPECT_EQ(bare.ambient_sound, "");
  EXPECT_EQ(bare.MessageOf(models::kWork), "");
  // Each kind gets an entry even without a message in the file, so the size is three and not zero.
  EXPECT_EQ(bare.message.size(), 3u);
  EXPECT_FALSE(bare.tags.has_value());

  // The switches use several spellings of true: a bare true, 't', 1, True and 'TRUE'. The clock
  // key is in capitals to show that case doesn't matter, and the number 7 must come back as text
  // for the sound.
  models::TimerConfig c = fromFile(lengths +
                                   "auto_start_break: true\n"
                                   "auto_start_work: 't'\n"
                                   "strict: 1\n"
                                   "notify: yes\n"  // a text, not one of the true words
                                   "24HR_CLOCK: True\n"
                                   "sound_on_break: 'TRUE'\n"
                                   "sound: rain\n"
                                   "session_cmd: notify-send 'done'\n"
                                   "break_sound: 'off'\n"
                                   "work_sound: 7\n"
                                   "dark_theme: false\n"
                                   "work_msg: Focus & win\n"
                                   "short_break_msg: Stretch\n"
                                   "long_break_msg: \"Walk\\naround\"\n"
                                   "path_to_db: /elsewhere.db\n");
  EXPECT_TRUE(c.auto_start_break);
  EXPECT_TRUE(c.auto_start_work);
  EXPECT_TRUE(c.strict);
  EXPECT_FALSE(c.notify);
  EXPECT_TRUE(c.twenty_four_hour_clock);
  EXPECT_TRUE(c.play_sound_on_break);
  EXPECT_EQ(c.ambient_sound, "rain");
  EXPECT_EQ(c.session_cmd, "notify-send 'done'");
  // Only a flag treats "off" as silence; from the file it is kept as plain text.
  EXPECT_EQ(c.break_sound, "off");
  EXPECT_EQ(c.work_sound, "7");
  EXPECT_FALSE(c.dark_theme);
  EXPECT_EQ(c.MessageOf(models::kWork), "Focus & win");
  EXPECT_EQ(c.MessageOf(models::kShortBreak), "Stretch");
  EXPECT_EQ(c.MessageOf(models::kLongBreak), "Walk\naround");
  EXPECT_EQ(c.path_to_db, "/data/pomly.db") << "paths never come from the file";
  EXPECT_EQ(c.path_to_config, settingsPath().string());
}

TEST(ParseTimeTest, IntegersAreMinutesAndOtherTextsPositiveDurations) {
  // This test has no fixture, so it sets up the plain output itself and resets it at the end.
  ui::ResetForTesting();
  ui::SetPlain(true);
  std::ostringstream out;
  ui::ScopedOutput scoped(out);
  struct Case {
    std::string text;
    Duration want;
    bool warned;
  };
  // The smallest length accepted is 1ns. Spaces are not trimmed, unlike in first-run answers, and
  // there is no unit for days. The last row, taken as minutes, would be about 6e21 nanoseconds,
  // while a signed 64-bit count ends near 9.2e18.
  const Case cases[] = {
      {"45", minutes(45), false},
      {"+45", minutes(45), false},
      // A length must be more than nothing: zero or less is unreadable.
      {"-5", minutes(25), true},
      {"0", minutes(25), true},
      {"0s", minutes(25), true},
      {"-1h", minutes(25), true},
      {"1ns", Duration(1), false},
      {"1h", hours(1), false},
      {"1h30m", minutes(90), false},
      {"90s", std::chrono::seconds(90), false},
      {"1.5h", minutes(90), false},
      {"", minutes(25), true},
      {"25.5", minutes(25), true},
      {" 45", minutes(25), true},
      {"45 m", minutes(25), true},
      {"1d", minutes(25), true},
      {"99999999999", minutes(25), true},  // beyond the duration range
  };
  for (const Case& c : cases) {
    // Each row starts with empty output, so a warning from the row before can't satisfy this one.
    out.str("");
    EXPECT_EQ(ParseTime(c.text, "work_duration", 25), c.want) << c.text;
    EXPECT_EQ(out.str(), c.warned ? warning("work_duration", 25) : "") << c.text;
  }
  ui::ResetForTesting();
}

TEST_F(TimerSettingsTest, FlagsOverrideOnlyWhatTheyGive) {
  // The lengths 30, 6 and 16 differ from the built-in 25, 5 and 15, so a flag that wrongly brought
  // back a default would be noticed.
  const std::string file =
      "long_break_interval: 3\nwork_duration: 30\nshort_break_duration: 6\n"
      "long_break_duration: 16\nnotify: true\nstrict: false\nsound_on_break: true\n"
      "sound: rain\nbreak_sound: bell\nwork_sound: loud_bell\nsession_cmd: echo hi\n";
  const models::TimerConfig base = fromFile(file);
  EXPECT_EQ(base, fromFile(file, OverrideFlags{})) << "no flags change nothing";
  EXPECT_FALSE(base.tags.has_value());

  struct Case {
    std::string name;
    OverrideFlags flags;
    // Receives a copy of base and makes the one change the flag should cause.
    std::function<void(models::TimerConfig&)> expect;  // applied to base
    std::string warnings = "";
  };
  auto dur = [](models::TimerConfig& c, std::string_view kind, Duration d) {
    c.duration[std::string(kind)] = d;
  };
  // Two rows look odd but follow from the rules. The sound-on-break row changes nothing because
  // the file already turns it on, and the invalid lengths expect 15 and 25, the built-in defaults,
  // instead of the file's 16 and 30. The huge interval is 2^64 - 1, which must stop at the largest
  // signed value and not become -1.
  const Case cases[] = {
      {"tag",
       {.tag = " a , b "},
       [](auto& c) {
         c.tags = std::vector<std::string>{"a", "b"};
       }},
      {"single tag",
       {.tag = "deep work"},
       [](auto& c) { c.tags = std::vector<std::string>{"deep work"}; }},
      {"disable-notification", {.disable_notification = true}, [](auto& c) { c.notify = false; }},
      {"strict", {.strict = true}, [](auto& c) { c.strict = true; }},
      {"sound-on-break", {.sound_on_break = true}, [](auto&) {}},
      {"sound off", {.sound = "off"}, [](auto& c) { c.ambient_sound = ""; }},
      {"sound", {.sound = "fireplace"}, [](auto& c) { c.ambient_sound = "fireplace"; }},
      {"break-sound off", {.break_sound = "off"}, [](auto& c) { c.break_sound = ""; }},
      {"break-sound", {.break_sound = "gong"}, [](auto& c) { c.break_sound = "gong"; }},
      {"work-sound off", {.work_sound = "off"}, [](auto& c) { c.work_sound = ""; }},
      {"work-sound", {.work_sound = "/x.wav"}, [](auto& c) { c.work_sound = "/x.wav"; }},
      {"session-cmd", {.session_cmd = "true"}, [](auto& c) { c.session_cmd = "true"; }},
      {"work", {.work = "50"}, [&](auto& c) { dur(c, models::kWork, minutes(50)); }},
      {"short-break",
       {.short_break = "2m30s"},
       [&](auto& c) { dur(c, models::kShortBreak, std::chrono::seconds(150)); }},
      {"long-break",
       {.long_break = "20"},
       [&](auto& c) { dur(c, models::kLongBreak, minutes(20)); }},
      {"long-break invalid",
       {.long_break = "later"},
       [&](auto& c) { dur(c, models::kLongBreak, minutes(15)); },
       warning("long_break_duration", 15)},
      {"work invalid",
       {.work = "x"},
       [&](auto& c) { dur(c, models::kWork, minutes(25)); },
       warning("work_duration", 25)},
      {"long-break-interval",
       {.long_break_interval = 7},
       [](auto& c) { c.long_break_interval = 7; }},
      {"long-break-interval huge",
       {.long_break_interval = ~uint64_t{0}},
       [](auto& c) { c.long_break_interval = std::numeric_limits<int64_t>::max(); }},
  };
  for (const Case& c : cases) {
    // Starting from base means that a flag touching a field besides its own also fails the row.
    models::TimerConfig want = base;
    c.expect(want);
    models::TimerConfig got = fromFile(file, c.flags);
    EXPECT_EQ(got, want) << c.name;
    EXPECT_EQ(out_.str(), c.warnings) << c.name;
  }

  // Without sound-on-break the file's false stands too.
  models::TimerConfig off = fromFile(
      "long_break_interval: 3\nwork_duration: 1\n"
      "short_break_duration: 1\nlong_break_duration: 1\n");
  // The file has no sound_on_break key, so this covers the false case that base, with the switch
  // on, can't show.
  EXPECT_FALSE(off.play_sound_on_break);
}

TEST(OverrideFlagsTest, ReadFromTheCommandLineByName) {
  using cli::NumberFlag;
  using cli::SwitchFlag;
  using cli::TextFlag;
  // The global timer flags with their types and aliases.
  const std::vector<cli::Flag> flags = {
      TextFlag("short-break", {"s"}, ""),
      TextFlag("long-break", {"l"}, ""),
      NumberFlag("long-break-interval", {"int"}, ""),
      TextFlag("work", {"w"}, ""),
      SwitchFlag("disable-notification", {"d"}, ""),
      TextFlag("sound", {}, ""),
      SwitchFlag("sound-on-break", {"sob"}, ""),
      TextFlag("work-sound", {"ws"}, ""),
      TextFlag("break-sound", {"bs"}, ""),
      TextFlag("session-cmd", {"cmd"}, ""),
      TextFlag("tag", {"t"}, ""),
      SwitchFlag("strict", {}, ""),
  };
  // Declared outside the lambda because each context is built with it and is used after the lambda
  // returns.
  cli::App app;
  auto contextFor = [&](const std::vector<std::string>& args) {
    cli::ParsedFlags parsed = cli::ParseFlags(flags, args);
    // An ASSERT macro can't be used here: it returns without a value, and this lambda has to
    // return a context.
    EXPECT_FALSE(parsed.error.has_value());
    return cli::Context(app, nullptr, flags, parsed.values, parsed.args);
  };

  // An empty command line gives empty texts, false switches and a zero interval, the values that
  // OverrideConfigFromArgs takes as not given.
  const OverrideFlags none = OverrideFlagsFrom(contextFor({}));
  EXPECT_EQ(none.tag, "");
  EXPECT_EQ(none.work, "");
  EXPECT_EQ(none.long_break_interval, 0u);
  EXPECT_FALSE(none.disable_notification || none.strict || none.sound_on_break);

  // Aliases take a single dash even when they have several letters, as in -int and -sob. The
  // switches -d, -sob and --strict use up no value, so the item after each is read as the next
  // flag.
  const OverrideFlags all = OverrideFlagsFrom(contextFor(
      {"-s",   "3",   "-l",   "20",  "-int", "6",    "-w",   "50", "-d",  "--sound", "rain",
       "-sob", "-ws", "gong", "-bs", "off",  "-cmd", "echo", "-t", "a,b", "--strict"}));
  EXPECT_EQ(all.short_break, "3");
  EXPECT_EQ(all.long_break, "20");
  EXPECT_EQ(all.long_break_interval, 6u);
  EXPECT_EQ(all.work, "50");
  EXPECT_TRUE(all.disable_notification);
  EXPECT_EQ(all.sound, "rain");
  EXPECT_TRUE(all.sound_on_break);
  EXPECT_EQ(all.work_sound, "gong");
  EXPECT_EQ(all.break_sound, "off");
  EXPECT_EQ(all.session_cmd, "echo");
  EXPECT_EQ(all.tag, "a,b");
  EXPECT_TRUE(all.strict);
}

TEST_F(TimerSettingsTest, TimerFillsTheSharedRecordOnce) {
  writeFile(settingsPath(),
            "long_break_interval: 3\nwork_duration: 30\nshort_break_duration: 6\n"
            "long_break_duration: 16\n");
  Paths paths;
  paths.settings_path = settingsPath().string();
  paths.db_path = (tmp_ / "pomly.db").string();
  // Timer takes no path argument and asks FilePaths for it, so the temporary paths must be in
  // place before the first call.
  SetFilePaths(paths);

  std::istringstream none;
  ui::StreamLineReader input(none);
  EXPECT_TRUE(SharedTimerConfig().duration.empty()) << "empty before the first call";
  models::TimerConfig& first = Timer(OverrideFlags{.work = "40"}, input);
  // Compares addresses: callers of Timer and SharedTimerConfig must share one object, not equal
  // copies.
  EXPECT_EQ(&first, &SharedTimerConfig());
  EXPECT_EQ(first.DurationOf(models::kWork), minutes(40));
  EXPECT_EQ(first.path_to_db, paths.db_path);

  // A second call reads nothing again and ignores its flags.
  writeFile(settingsPath(), "work_duration: 99\n");
  // The three numbers tell the outcomes apart: 99 would mean the file was read again, 10 that the
  // new flag was applied, and 40 that the first fill stands.
  models::TimerConfig& second = Timer(OverrideFlags{.strict = true, .work = "10"}, input);
  EXPECT_EQ(&second, &first);
  EXPECT_EQ(second.DurationOf(models::kWork), minutes(40));
  EXPECT_FALSE(second.strict);
}

TEST_F(TimerSettingsTest, TimerEndsTheRunWhenTheSettingsCantBeReadAndTriesAgainLater) {
  // A folder at the settings path makes the read fail with something other than a missing file, so
  // Timer throws instead of asking the first-run questions.
  fs::create_directory(settingsPath());
  Paths paths;
  paths.settings_path = settingsPath().string();
  paths.db_path = (tmp_ / "pomly.db").string();
  SetFilePaths(paths);
  std::istringstream none;
  ui::StreamLineReader input(none);
  // Caught by hand, since the text, status and log mark of the exception are checked as well as
  // its type.
  try {
    (void)Timer(OverrideFlags{}, input);
    ADD_FAILURE() << "no Fatal thrown";
  } catch (const Fatal& f) {
    EXPECT_THAT(f.what(), ::testing::StartsWith(
                              "Unable to initialise Pomly settings from the configuration file: "));
    EXPECT_EQ(f.status(), 1);
    EXPECT_FALSE(f.logged());
  }

  // The folder has to go before a file can take its name.
  fs::remove(settingsPath());
  writeFile(settingsPath(), "work_duration: 30\n");
  // The shared state is not reset between the two calls, so this passes only if the failed one
  // left the record marked as unfilled.
  EXPECT_EQ(Timer(OverrideFlags{}, input).DurationOf(models::kWork), minutes(30));
}

}  // namespace
}  // namespace pomly::config
