/*
 * Pins down the stored form of the timer settings and the first-run defaults. Two literal JSON
 * texts, one for a filled config and one for a default one, serve as the reference: the writer
 * must produce them byte for byte and the reader must turn them back into equal configs. The other
 * tests cover nesting in a larger record, loosely written input, lookups, error texts and the
 * defaults table. A deliberate change to the format has to be made in the literals too.
 */
#include "internal/models/timer_config.h"

#include <gtest/gtest.h>

#include "internal/testing/test_util.h"

namespace pomly::models {
namespace {

using std::chrono::minutes;

// Gives every text field and both maps a value, so that a member dropped by the writer or the
// reader shows up as a difference. Some texts hold characters the writer must escape: an
// ampersand, angle brackets and U+2028. A new field should get a value other than its default
// here.
TimerConfig sample() {
  TimerConfig c;
  // Set in an order unlike the stored one.
  c.duration[std::string(kWork)] = minutes(25);
  c.duration[std::string(kShortBreak)] = minutes(5);
  c.duration[std::string(kLongBreak)] = minutes(15);
  c.message[std::string(kWork)] = "Pomly & co";
  c.message[std::string(kShortBreak)] = "Take a breather";
  c.message[std::string(kLongBreak)] = "Take a long break";
  c.ambient_sound = "rain";
  c.break_sound = "bell";
  c.work_sound = "loud_bell";
  c.path_to_config = "/home/u/.config/pomly/config.yml";
  c.path_to_db = "/home/u/.local/share/pomly/pomly.db";
  c.session_cmd = "notify-send '<done>'\u2028";
  c.tags = std::vector<std::string>{"maths", "a<b"};
  c.long_break_interval = 4;
  c.notify = true;
  c.dark_theme = true;
  c.twenty_four_hour_clock = false;
  c.play_sound_on_break = true;
  c.auto_start_break = true;
  c.auto_start_work = false;
  c.strict = true;
  return c;
}

// Raw string pieces joined into one text without blanks. Map entries stand in byte order, and
// lengths are in nanoseconds: 15 minutes is 900 seconds, hence 900000000000.
constexpr std::string_view kSampleJson =
    R"({"duration":{"Long break":900000000000,"Short break":300000000000,)"
    R"("Work session":1500000000000},"message":{"Long break":"Take a long break",)"
    R"("Short break":"Take a breather","Work session":"Pomly \u0026 co"},"sound":"rain",)"
    R"("break_sound":"bell","work_sound":"loud_bell",)"
    R"("path_to_config":"/home/u/.config/pomly/config.yml",)"
    R"("path_to_db":"/home/u/.local/share/pomly/pomly.db",)"
    R"("session_cmd":"notify-send '\u003cdone\u003e'\u2028","tags":["maths","a\u003cb"],)"
    R"("long_break_interval":4,"notify":true,"dark_theme":true,)"
    R"("twenty_four_hour_clock":false,"sound_on_break":true,"auto_start_break":true,)"
    R"("auto_start_work":false,"strict":true})";

// A default config still writes all its members: empty maps as {}, texts as "", and the absent tag
// list as null, not [].
constexpr std::string_view kEmptyJson =
    R"({"duration":{},"message":{},"sound":"","break_sound":"","work_sound":"",)"
    R"("path_to_config":"","path_to_db":"","session_cmd":"","tags":null,)"
    R"("long_break_interval":0,"notify":false,"dark_theme":false,)"
    R"("twenty_four_hour_clock":false,"sound_on_break":false,"auto_start_break":false,)"
    R"("auto_start_work":false,"strict":false})";

// Reading starts from the literal instead of the writer's own output, so a mistake made alike in
// writer and reader cannot cancel out.
TEST(TimerConfigTest, EncodesByteExactAndReadsBack) {
  EXPECT_EQ(EncodeTimerConfig(sample()), kSampleJson);
  EXPECT_EQ(DecodeTimerConfig(kSampleJson), sample());
  EXPECT_EQ(EncodeTimerConfig(TimerConfig{}), kEmptyJson);
  EXPECT_EQ(DecodeTimerConfig(kEmptyJson), TimerConfig{});
}

// The way a timer record holds its settings. Encode must leave the writer ready for the next
// member, with the comma in place, and the decoder must consume just the nested object so that the
// parse can go on to work_cycle.
TEST(TimerConfigTest, EncodesInsideAnEnclosingRecord) {
  json::Writer w;
  w.BeginObject();
  w.Key("opts");
  Encode(w, TimerConfig{});
  w.Key("work_cycle");
  w.Int(2);
  w.EndObject();
  EXPECT_EQ(w.str(), "{\"opts\":" + std::string(kEmptyJson) + ",\"work_cycle\":2}");

  TimerConfig read;
  json::ParseObject(w.str(), [&](std::string_view key, json::Value& v) {
    if (key == "opts") read = DecodeTimerConfig(v);
  });
  EXPECT_EQ(read, TimerConfig{});
}

TEST(TimerConfigTest, DecodeIsTolerant) {
  struct Case {
    const char* name;
    std::string_view json;
    TimerConfig want;
  };
  // Left at its default, without a list, while empty_tags holds a list with no entries; the first
  // two cases check that reading keeps them apart.
  TimerConfig no_tags;
  TimerConfig empty_tags;
  empty_tags.tags = std::vector<std::string>{};
  TimerConfig reordered;
  reordered.duration = {
      {"Long break", minutes(15)}, {"Short break", minutes(5)}, {"Work session", minutes(25)}};
  reordered.notify = true;
  TimerConfig zero_work;
  // A stored zero is a real map entry, so this differs from a config with an empty duration map,
  // even though DurationOf answers zero for both.
  zero_work.duration = {{"Work session", minutes(0)}};
  TimerConfig odd_kinds;
  // The lower-case "work session" is a different key from kWork, and "Lunch" is no known kind;
  // neither may be dropped or corrected.
  odd_kinds.duration = {{"Lunch", minutes(60)}, {"work session", minutes(1)}};
  TimerConfig ampersand;
  ampersand.message = {{"Work session", "R&D"}};
  ampersand.session_cmd = "a && b";
  const Case cases[] = {
      {"tags null", R"({"tags":null})", no_tags},
      {"tags empty", R"({"tags":[]})", empty_tags},
      {"members missing", "{}", TimerConfig{}},
      {"null document", "null", TimerConfig{}},
      {"members null",
       R"({"duration":null,"message":null,"sound":null,"long_break_interval":null,"notify":null})",
       TimerConfig{}},
      {"reordered with blanks",
       "{ \"notify\" : true ,\n \"duration\" : { \"Work session\" : 1500000000000 ,"
       " \"Long break\":900000000000,\t\"Short break\" :300000000000 } }",
       reordered},
      {"unknown members ignored",
       R"({"future":{"x":[1,2,{"y":null}]},"duration":{"Work session":0},"also":"x"})", zero_work},
      {"other kinds kept as they are",
       R"({"duration":{"work session":60000000000,"Lunch":3600000000000}})", odd_kinds},
      {"escaped and plain ampersands",
       R"({"message":{"Work session":"R\u0026D"},"session_cmd":"a && b"})", ampersand},
  };
  // The case name is printed on failure, since the loop gives every case the same source line.
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeTimerConfig(c.json), c.want) << c.name;
  }
  // Other kinds are written back in byte order, where upper case sorts first.
  EXPECT_TRUE(EncodeTimerConfig(odd_kinds).starts_with(
      R"({"duration":{"Lunch":3600000000000,"work session":60000000000},)"));
}

// The work entry is present with zero and the long break is missing, yet both lookups give zero:
// callers of DurationOf cannot tell these apart.
TEST(TimerConfigTest, LookupsOfMissingKindsAreEmpty) {
  TimerConfig c = DecodeTimerConfig(R"({"duration":{"Work session":0}})");
  EXPECT_EQ(c.DurationOf(kWork), minutes(0));
  EXPECT_EQ(c.DurationOf(kLongBreak), minutes(0));
  EXPECT_EQ(c.MessageOf(kShortBreak), "");
  EXPECT_EQ(sample().DurationOf(kShortBreak), minutes(5));
  EXPECT_EQ(sample().MessageOf(kWork), "Pomly & co");
}

// Each level of nesting adds its member name in front, so a bad length is traced to its kind. The
// value 1.5e12 equals 25 minutes in nanoseconds but is refused because of its notation. The last
// text breaks off after 14 characters, which is the offset reported.
TEST(TimerConfigTest, DecodeErrorsNameTheMember) {
  struct Case {
    std::string_view json;
    std::string_view want;
  };
  const Case cases[] = {
      {R"({"notify":"yes"})", R"(member "notify": expected a boolean, found a string)"},
      {R"({"duration":{"Work session":"25m"}})",
       R"(member "duration": member "Work session": expected an integer, found a string)"},
      {R"({"duration":{"Work session":1.5e12}})",
       R"(member "duration": member "Work session": expected an integer, found a number)"},
      {R"({"tags":"maths"})", R"(member "tags": expected an array, found a string)"},
      {R"({"long_break_interval":true})",
       R"(member "long_break_interval": expected an integer, found a boolean)"},
      {"[]", "expected an object, found an array"},
      {R"({"notify":true)",
       "invalid JSON: unexpected end of input at offset 14"},
  };
  for (const auto& c : cases) {
    EXPECT_ERROR(DecodeTimerConfig(c.json), c.want);
  }
}

// Entries are checked by position, so reordering the table means changing the indexes here.
// std::get throws when the variant holds another type, which makes these lines check the type of
// each value as well.
TEST(TimerConfigTest, FirstRunDefaults) {
  // Stops the test on a different size, before the fixed indexes up to 16 are used.
  ASSERT_EQ(kTimerDefaults.size(), 17u);
  EXPECT_EQ(kTimerDefaults[0].key, "work_duration");
  EXPECT_EQ(std::get<timeutil::Duration>(kTimerDefaults[0].value), minutes(25));
  EXPECT_EQ(std::get<timeutil::Duration>(kTimerDefaults[3].value), minutes(5));
  EXPECT_EQ(std::get<timeutil::Duration>(kTimerDefaults[5].value), minutes(15));
  EXPECT_EQ(std::get<int64_t>(kTimerDefaults[6].value), 4);
  EXPECT_EQ(kTimerDefaults[16].key, "strict");
  // Every key once; no default for the 24-hour clock.
  for (size_t i = 0; i < kTimerDefaults.size(); ++i) {
    EXPECT_NE(kTimerDefaults[i].key, "24hr_clock");
    // Starting at i + 1 compares each pair once and never an entry with itself.
    for (size_t j = i + 1; j < kTimerDefaults.size(); ++j) {
      EXPECT_NE(kTimerDefaults[i].key, kTimerDefaults[j].key);
    }
  }
}

}  // namespace
}  // namespace pomly::models
