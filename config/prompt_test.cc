/*
 * Runs the first-run dialogue against prepared input and compares both the settings it fills and
 * the text it prints. Most tests feed a string through StreamLineReader; ScriptedReader serves
 * where a read must fail while input goes on, which a string can't show. The fixture sends the
 * output to a string stream in plain mode. In each script for Prompt the first read is the pause
 * before the questions, so answers start with the second.
 */
#include "config/prompt.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "internal/testing/test_util.h"
#include "internal/ui/color.h"
#include "internal/ui/output.h"

namespace pomly::config {
namespace {

// Answers given one read at a time; nullopt entries are reads that fail
// while input goes on. After the script, input has ended.
class ScriptedReader : public ui::LineReader {
 public:
  explicit ScriptedReader(std::vector<std::optional<std::string>> script)
      : script_(std::move(script)) {}
  // Once the script is used up, every further read fails and next_ stays where it is.
  std::optional<std::string> ReadLine() override {
    if (next_ == script_.size()) return std::nullopt;
    return script_[next_++];
  }
  // True as soon as the last entry has been handed out, before any read fails. A nullopt placed
  // last would therefore count as the end of input and not as a passing failure.
  bool Ended() const override { return next_ == script_.size(); }
  size_t reads() const { return next_; }

 private:
  std::vector<std::optional<std::string>> script_;
  size_t next_ = 0;
};

class PromptTest : public ::testing::Test {
 protected:
  // The reset comes first so that settings left by another test don't carry over. Plain mode keeps
  // colour codes out of the text the tests compare.
  void SetUp() override {
    ui::ResetForTesting();
    ui::SetPlain(true);
    ui::SetOutput(&out_);
  }
  // The output was given a pointer to out_, so this has to happen before the fixture is destroyed.
  void TearDown() override { ui::ResetForTesting(); }

  std::ostringstream out_;
};

TEST_F(PromptTest, NumberPromptReadsOneAnswer) {
  struct Case {
    std::string input;
    int64_t want;  // 0: the error below
    std::string error;
  };
  const std::string positive(kPositiveIntegerError);
  // A line holding only its break is an empty answer and gives the default 25, while no line at
  // all is a read error. 9223372036854775807 is the largest int64_t; one more still fits the
  // unsigned parse but is refused by the range check after it.
  const Case cases[] = {
      {"30\n", 30, ""},
      {"  30 \t\n", 30, ""},
      {"30\r\n", 30, ""},
      {"+7\n", 7, ""},
      {"007\n", 7, ""},
      {"30", 30, ""},  // the last line of input may lack its line break
      {"\n", 25, ""},
      {"   \n", 25, ""},
      {"9223372036854775807\n", 9223372036854775807, ""},
      {"30m\n", 0, positive},
      {"0\n", 0, positive},
      {"-5\n", 0, positive},
      {"3 0\n", 0, positive},
      {"1.5\n", 0, positive},
      {"0x10\n", 0, positive},
      {"++3\n", 0, positive},
      {"9223372036854775808\n", 0, positive},
      {"", 0, std::string(kReadInputError)},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    ui::StreamLineReader reader(in);
    if (c.error.empty()) {
      EXPECT_EQ(NumberPrompt(reader, 25), c.want) << c.input;
    } else {
      EXPECT_ERROR(NumberPrompt(reader, 25), c.error);
    }
  }
}

// Prompt relies on both habits: the kept break tells an empty line from no line, and Ended is
// already true after a last line without a break, so that answer is judged before the dialogue
// stops.
TEST_F(PromptTest, StreamReaderKeepsLineBreaksAndReportsTheEnd) {
  std::istringstream in("a\n\nb");
  ui::StreamLineReader reader(in);
  EXPECT_EQ(reader.ReadLine(), "a\n");
  EXPECT_FALSE(reader.Ended());
  EXPECT_EQ(reader.ReadLine(), "\n");
  EXPECT_EQ(reader.ReadLine(), "b");
  EXPECT_TRUE(reader.Ended());
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
}

TEST_F(PromptTest, AsksEachQuestionUntilItIsAnsweredAndSetsTheAnswers) {
  // ENTER to start; work rejected twice then 30 with blanks; short break
  // takes the default; long break rejected, then 20; interval 3.
  std::istringstream in("go\n30m\n0\n  30  \n\n-5\n20\n3\n");
  ui::StreamLineReader reader(in);
  settings::Settings s;
  Prompt(s, reader, "/home/u/.config/pomly/config.yml");

  EXPECT_EQ(s.Get("work_duration"), settings::Value("30m"));
  // A default taken with ENTER is set like a typed answer, so the key then counts as answered.
  EXPECT_EQ(s.Get("short_break_duration"), settings::Value("5m"));
  EXPECT_EQ(s.Get("long_break_duration"), settings::Value("20m"));
  EXPECT_EQ(s.Get("long_break_interval"), settings::Value(int64_t{3}));

  const std::string work = "\nWork length in minutes (default: 25): ";
  const std::string short_break = "Short break length in minutes (default: 5): ";
  const std::string long_break = "Long break length in minutes (default: 15): ";
  const std::string interval = "Work sessions before long break (default: 4): ";
  const std::string rejected = std::string(kPositiveIntegerError) + "\n";
  // Typed input isn't part of the output, so the questions follow one another directly. After the
  // long break is refused, the round starts over but skips the two keys already set, and only the
  // long break is asked again.
  const std::string want =
      Banner() + "\n\n" +
      "Your preferences will be saved to: /home/u/.config/pomly/config.yml\n\n\n" +
      "  • Follow the prompts below to configure Pomly for the first time.\n"
      "  • Type your preferred value, or press ENTER to accept the defaults.\n"
      "  • Edit the configuration file (pomly edit-config) to change any settings, or use "
      "command line arguments (see the --help flag)\n"
      "\n"
      "Press ENTER to continue" +
      work + rejected + work + rejected + work + short_break + long_break + rejected + long_break +
      interval;
  EXPECT_EQ(out_.str(), want);
}

// A length whose nanoseconds overflow would be written to the file and then
// refused by every later run: the question is asked again instead.
TEST_F(PromptTest, RejectsLengthsTooLongToHold) {
  // The first break is for the pause. The largest int64_t parses but is above the limit, 153722868
  // is above it by one, and 153722867 is accepted; the last three breaks take the defaults.
  std::istringstream in("\n9223372036854775807\n153722868\n153722867\n\n\n\n");
  ui::StreamLineReader reader(in);
  settings::Settings s;
  Prompt(s, reader, "/p");
  EXPECT_EQ(s.GetString("work_duration"), "153722867m");
  const std::string rejected = std::string(kLengthTooLongError) + "\n";
  const std::string out = out_.str();
  const size_t first = out.find(rejected);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find(rejected, first + 1), std::string::npos);
  // The message must appear exactly twice, so a third search finds nothing.
  EXPECT_EQ(out.find(rejected, out.find(rejected, first + 1) + 1), std::string::npos);
}

TEST_F(PromptTest, SkipsQuestionsWhoseKeysHaveValues) {
  // Enough for the pause and one answer. A question asked by mistake would meet the end of input
  // and make Prompt throw.
  std::istringstream in("\n45\n");
  ui::StreamLineReader reader(in);
  settings::Settings s;
  s.Set("work_duration", "50m");
  s.Set("short_break_duration", "10m");
  s.Set("long_break_interval", int64_t{2});
  Prompt(s, reader, "/p");
  EXPECT_EQ(s.GetString("work_duration"), "50m");
  EXPECT_EQ(s.GetString("long_break_duration"), "45m");
  const std::string out = out_.str();
  EXPECT_EQ(out.find("Work length"), std::string::npos);
  EXPECT_NE(out.find("Long break length"), std::string::npos);
  EXPECT_EQ(out.find("Work sessions before"), std::string::npos);
}

TEST_F(PromptTest, FailedReadIsReportedAndAskedAgain) {
  // After the pause the work length fails once and then gets 40. The short break fails twice and
  // takes its default, the long break takes its default, and the interval gets 6: three failed
  // reads in all.
  ScriptedReader reader(
      {"\n", std::nullopt, "40\n", std::nullopt, std::nullopt, "\n", "\n", "6\n"});
  settings::Settings s;
  Prompt(s, reader, "/p");
  EXPECT_EQ(s.GetString("work_duration"), "40m");
  EXPECT_EQ(s.GetInt("long_break_interval"), 6);
  const std::string out = out_.str();
  const std::string failed = std::string(kReadInputError) + "\n";
  size_t count = 0;
  for (size_t at = out.find(failed); at != std::string::npos; at = out.find(failed, at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u);
}

TEST_F(PromptTest, EndOfInputStopsTheDialogue) {
  struct Case {
    std::string input;
    std::string printed_last;  // what precedes the stop
  };
  // With no input at all even the pause fails, but that read is ignored, so the work question is
  // still printed before the stop.
  const Case cases[] = {
      {"", "Work length in minutes (default: 25): "},
      {"\n", "Work length in minutes (default: 25): "},
      {"\n30\n", "Short break length in minutes (default: 5): "},
      // A bad last answer is still reported before the stop.
      {"\n30\nabc", std::string(kPositiveIntegerError) + "\n"},
  };
  for (const Case& c : cases) {
    // The stream is shared by the rows, so the text of the one before has to go.
    out_.str("");
    std::istringstream in(c.input);
    ui::StreamLineReader reader(in);
    settings::Settings s;
    EXPECT_ERROR(Prompt(s, reader, "/p"), std::string(kInputEndedError));
    const std::string out = out_.str();
    // Fatal, because the subtraction in the next check would wrap around for a shorter output.
    ASSERT_GE(out.size(), c.printed_last.size());
    EXPECT_EQ(out.substr(out.size() - c.printed_last.size()), c.printed_last) << c.input;
    EXPECT_EQ(out.find(kReadInputError), std::string::npos) << c.input;
  }
}

TEST_F(PromptTest, DefaultsAreShownInGreenWhenColoursAreOn) {
  // Undoes the plain mode from SetUp; the output is then set again.
  ui::ResetForTesting();
  ui::SetOutput(&out_);
  // Five breaks: one for the pause and one for each of the four questions.
  std::istringstream in("\n\n\n\n\n");
  ui::StreamLineReader reader(in);
  settings::Settings s;
  Prompt(s, reader, "/p");
  EXPECT_NE(out_.str().find("Work length in minutes (default: \x1b[32m25\x1b[0m): "),
            std::string::npos);
  EXPECT_NE(out_.str().find("\x1b[30;46m INFO \x1b[0m"), std::string::npos);
}

}  // namespace
}  // namespace pomly::config
