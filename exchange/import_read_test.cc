/*
 * Checks the text readers by comparing the records and origins they return, or the exact error
 * text, with what is expected. Inputs are built from two records already in the written form, so a
 * correct read gives back the same bytes. The fixture fixes the local zone, on which the
 * Timewarrior results depend.
 */
#include "exchange/import_read.h"

#include <gtest/gtest.h>

#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"

namespace pomly::exchange {
namespace {

// A completed session of 25 minutes, 1500 seconds in nanoseconds, in the form the encoder writes.
constexpr std::string_view kA =
    R"({"start_time":"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:25:00+01:00",)"
    R"("name":"Work session","tags":["deep"],"timeline":[{"start_time":"2024-03-10T09:00:00+01:00",)"
    R"("end_time":"2024-03-10T09:25:00+01:00"}],"duration":1500000000000,"completed":true})";
// A session that was never ended: its end is the zero instant, and its tags and timeline are null.
constexpr std::string_view kB =
    R"({"start_time":"2024-03-10T10:00:00Z","end_time":"0001-01-01T00:00:00Z",)"
    R"("name":"Short break","tags":null,"timeline":null,"duration":300000000000,"completed":false})";

// Joins record and origin, so that one comparison covers both and their order.
std::vector<std::string> records(const std::vector<Incoming>& in) {
  std::vector<std::string> out;
  for (const auto& i : in) out.push_back(i.record + " @" + i.origin);
  return out;
}

class ImportReadTest : public ::testing::Test {
 protected:
  // On 10 March Berlin is still on winter time, so 08:00Z is expected as 09:00+01:00.
  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
};

TEST_F(ImportReadTest, ReadsExportLinesAndListArrays) {
  const std::string a(kA), b(kB);
  const std::vector<std::string> want = {a + " @f:1", b + " @f:3"};
  EXPECT_EQ(records(ReadPomlyText(a + "\n\n" + b + "\n", "f")), want);
  EXPECT_EQ(records(ReadPomlyText("\xEF\xBB\xBF[" + a + ",\n" + b + "]\n", "f")),
            (std::vector<std::string>{a + " @f:1", b + " @f:2"}));
  EXPECT_TRUE(ReadPomlyText("null\n", "f").empty());
  EXPECT_TRUE(ReadPomlyText("", "f").empty());
  // Another member order and a trailing zero read as the same session, and
  // are stored in the written form.
  EXPECT_EQ(ReadPomlyText(R"({"completed":false,"duration":300000000000,"name":"Short break",)"
                          R"("start_time":"2024-03-10T10:00:00.000Z","extra":1})",
                          "f")[0]
                .record,
            b);
}

TEST_F(ImportReadTest, BadInputNamesTheLine) {
  const std::string a(kA);
  struct Case {
    std::string text;
    std::string want;
  };
  // In the line form an offset counts from the start of its own line: 40 bytes of a end just
  // before the closing quote of start_time. In the array form it counts from the start of the
  // text: the bracket, a, the comma and the newline make a.size() + 3.
  const Case cases[] = {
      {a + "\n{\"completed\":\"yes\",\"start_time\":\"2024-03-10T11:00:00Z\"}\n",
       R"(f:2: member "completed": expected a boolean, found a string)"},
      {a + "\n" + a.substr(0, 40) + "\n",
       R"(f:2: member "start_time": invalid JSON: unterminated string at offset 40)"},
      {"\n\n{\"name\":\"x\"}\n", "f:3: the session has no start_time"},
      {"[" + a + ",\n5]", "f:2: element 1: expected an object, found a number"},
      {"[" + a + ",\n", "f:2: element 1: invalid JSON: unexpected end of input at offset " +
                            std::to_string(a.size() + 3)},
  };
  for (const auto& c : cases) EXPECT_ERROR(ReadPomlyText(c.text, "f"), c.want);
}

TEST_F(ImportReadTest, TimewarriorIntervalsBecomeCompletedWorkSessions) {
  const std::string text =
      "[\n"
      R"({"id":3,"start":"20240310T080000Z","end":"20240310T084500Z","tags":["deep","x"]},)"
      "\n"
      R"({"id":2,"start":"20240310T090000Z","end":"20240310T091000Z","annotation":"n"},)"
      "\n"
      R"({"id":1,"start":"20240310T100000Z","tags":["open"]})"
      "\n]\n";
  std::vector<std::string> open;
  // 08:00 to 08:45 is 2700 seconds, and 09:00 to 09:10 is 600. The second interval has no tags,
  // which are written as null, and its annotation is ignored.
  EXPECT_EQ(
      records(ReadTimewarriorText(text, "t", open)),
      (std::vector<std::string>{
          R"({"start_time":"2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:45:00+01:00",)"
          R"("name":"Work session","tags":["deep","x"],"timeline":[{"start_time":)"
          R"("2024-03-10T09:00:00+01:00","end_time":"2024-03-10T09:45:00+01:00"}],)"
          R"("duration":2700000000000,"completed":true} @t:2)",
          R"({"start_time":"2024-03-10T10:00:00+01:00","end_time":"2024-03-10T10:10:00+01:00",)"
          R"("name":"Work session","tags":null,"timeline":[{"start_time":)"
          R"("2024-03-10T10:00:00+01:00","end_time":"2024-03-10T10:10:00+01:00"}],)"
          R"("duration":600000000000,"completed":true} @t:3)",
      }));
  // The interval without an end appears here and not among the sessions.
  EXPECT_EQ(open, (std::vector<std::string>{"t:4"}));

  const auto bad = [&](std::string_view interval) {
    return ReadTimewarriorText("[" + std::string(interval) + "]", "t", open);
  };
  // A valid RFC 3339 time is refused too: only the compact 16-character form is taken.
  EXPECT_ERROR(bad(R"({"start":"2024-03-10T08:00:00Z","end":"20240310T090000Z"})"),
               "t:1: element 0: member \"start\": \"2024-03-10T08:00:00Z\" is not a time such "
               "as 20240310T080000Z");
  // Every field is within its range here; only the check of the day after conversion catches
  // February 30.
  EXPECT_ERROR(bad(R"({"start":"20240230T080000Z","end":"20240310T090000Z"})"),
               "t:1: element 0: member \"start\": \"20240230T080000Z\" is not a time such as "
               "20240310T080000Z");
  EXPECT_ERROR(bad(R"({"start":"20240310T090000Z","end":"20240310T080000Z"})"),
               "t:1: element 0: the interval ends before it starts");
  EXPECT_ERROR(bad(R"({"end":"20240310T080000Z"})"), "t:1: element 0: the interval has no start");
}

}  // namespace
}  // namespace pomly::exchange
