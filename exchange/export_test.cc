/*
 * Checks the exports against a real store and the iCalendar helpers on their own. The fixture
 * writes three sessions to a temporary database: one completed, one interrupted and one never
 * ended. The export tests then compare the whole output byte for byte, so a change to a session in
 * SetUp must be carried into the expected texts.
 */
#include "exchange/export.h"

#include <gtest/gtest.h>

#include "exchange/ics.h"
#include "internal/testing/fake_clock.h"
#include "internal/testing/test_util.h"
#include "store/client.h"

namespace pomly::exchange {
namespace {

using timeutil::Instant;
using timeutil::Zone;

// A wall-clock time on one fixed day in the process's local zone. Inside the fixture that is the
// zone set by tz_, an hour ahead of UTC on this date.
Instant local(int h, int m, int s, int64_t ns = 0) {
  return Instant::FromCivil(2024, 3, 10, h, m, s, ns, Zone::Local());
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = store::NewClient((dir_.path() / "pomly.db").string());
    models::Session done;
    done.start_time = local(9, 0, 0);
    done.end_time = local(9, 25, 0);
    done.name = "Work session";
    done.tags = std::vector<std::string>{"deep"};
    done.timeline = {{done.start_time, done.end_time}};
    done.duration = std::chrono::minutes(25);
    done.completed = true;
    // Interrupted after two stretches; tags that need quoting and escaping.
    models::Session cut;
    // The half second shows how fractions are treated: CSV and the UID keep it, while DTSTART
    // drops it.
    cut.start_time = local(10, 0, 0, 500000000);
    cut.end_time = local(10, 20, 0);
    cut.name = "Work session";
    cut.tags = std::vector<std::string>{"a,\"b\"", "x;y\\z"};
    // Worked time is the sum of the stretches, not end minus start: 299.5 s and 300 s give the
    // 599.5 expected below, and the ten-minute gap doesn't count.
    cut.timeline = {{cut.start_time, local(10, 5, 0)}, {local(10, 15, 0), local(10, 20, 0)}};
    cut.duration = std::chrono::minutes(25);
    // Never ended: no end in CSV, no DTEND in the calendar.
    models::Session open;
    // Written in UTC, so its text ends in Z where the other two carry +01:00.
    open.start_time = Instant::FromCivil(2024, 3, 10, 11, 0, 0, 0, Zone::UTC());
    open.name = "Short break";
    open.duration = std::chrono::minutes(5);
    client_->UpdateSessions(std::vector<store::SessionUpdate>{
        {done.start_time, done}, {cut.start_time, cut}, {open.start_time, open}});
  }

  std::string exportAll(Format format, std::span<const std::string> tags = {}) {
    std::string out;
    // The range is wide enough to take in all the fixture's sessions, leaving tags as the only
    // filter.
    ExportSessions(*client_, Instant::Zero(),
                   Instant::FromCivil(9999, 12, 31, 23, 59, 59, 0, Zone::UTC()), tags, format,
                   [&](std::string_view piece) { out += piece; });
    return out;
  }

  // Members are built in this order and destroyed in reverse: the zone is set before SetUp makes
  // local times, and the client goes away before the directory its database lies in.
  pomly::testing::ScopedTimeZone tz_{"Europe/Berlin"};
  pomly::testing::ScopedTempDir dir_;
  std::unique_ptr<store::Client> client_;
};

TEST_F(ExportTest, JSONIsTheStoredRecordsOnePerLine) {
  std::string want;
  // The expected text is encoded afresh from decoded sessions, so this also checks that decoding
  // and encoding again give the stored bytes.
  for (const auto& s : client_->GetSessions(Instant::Zero(), local(23, 0, 0), {})) {
    want += models::EncodeSession(s) + "\n";
  }
  EXPECT_EQ(exportAll(Format::kJSON), want);
  const std::vector<std::string> tags = {"deep"};
  // Only the first session has the tag "deep", so the filtered export is the first line with its
  // line feed.
  EXPECT_EQ(exportAll(Format::kJSON, tags), want.substr(0, want.find('\n') + 1));
}

TEST_F(ExportTest, CSVQuotesWhatItMustAndGivesSeconds) {
  // The second row's tags hold a comma and quotes, so the field is quoted and its quotes doubled.
  // The third has an empty end and empty tags, and no timeline, hence 0 worked.
  EXPECT_EQ(exportAll(Format::kCSV),
            "start,end,name,tags,planned_seconds,worked_seconds,completed\r\n"
            "2024-03-10T09:00:00+01:00,2024-03-10T09:25:00+01:00,Work session,deep,1500,1500,"
            "true\r\n"
            "2024-03-10T10:00:00.5+01:00,2024-03-10T10:20:00+01:00,Work session,"
            "\"a,\"\"b\"\",x;y\\z\",1500,599.5,false\r\n"
            "2024-03-10T11:00:00Z,,Short break,,300,0,false\r\n");
}

TEST_F(ExportTest, ICSHasOneEventPerSession) {
  // Local 09:00 appears as 080000Z. The open session has no DTEND or CATEGORIES, and its DTSTAMP
  // falls back to the start.
  EXPECT_EQ(exportAll(Format::kICS),
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//pomly//sessions//EN\r\n"
            "CALSCALE:GREGORIAN\r\n"
            "BEGIN:VEVENT\r\nUID:2024-03-10T09:00:00+01:00@pomly\r\nDTSTAMP:20240310T082500Z\r\n"
            "DTSTART:20240310T080000Z\r\nDTEND:20240310T082500Z\r\nSUMMARY:Work session\r\n"
            "CATEGORIES:deep\r\nDESCRIPTION:completed\\, planned 1500 s\\, worked 1500 s\r\n"
            "END:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:2024-03-10T10:00:00.5+01:00@pomly\r\n"
            "DTSTAMP:20240310T092000Z\r\nDTSTART:20240310T090000Z\r\nDTEND:20240310T092000Z\r\n"
            "SUMMARY:Work session\r\nCATEGORIES:a\\,\"b\",x\\;y\\\\z\r\n"
            "DESCRIPTION:abandoned\\, planned 1500 s\\, worked 599.5 s\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:2024-03-10T11:00:00Z@pomly\r\nDTSTAMP:20240310T110000Z\r\n"
            "DTSTART:20240310T110000Z\r\nSUMMARY:Short break\r\n"
            "DESCRIPTION:abandoned\\, planned 300 s\\, worked 0 s\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
}

TEST(ICSTest, LongLinesFoldAt75BytesBetweenCharacters) {
  // 80 two-byte characters: the first line takes 75 bytes with "X:" but may
  // not split a character, so it stops at 74.
  std::string value;
  for (int i = 0; i < 80; ++i) value += "\u00e9";
  std::string out;
  AppendICSLine(out, "X", value);
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < out.size();) {
    const size_t end = out.find("\r\n", pos);
    lines.push_back(out.substr(pos, end - pos));
    pos = end + 2;
  }
  // The line is 162 bytes: "X:" and 160 of value. The first part takes 74 (36 characters), the
  // second 74 more, and the last 14 fall on a third line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 74u);
  EXPECT_EQ(lines[1].size(), 75u);  // a blank and 74 bytes: 37 characters
  EXPECT_EQ(lines[1][0], ' ');
  // Unfolding drops the blank that starts each continuation.
  std::string joined = lines[0] + lines[1].substr(1) + lines[2].substr(1);
  EXPECT_EQ(joined, "X:" + value);
}

TEST(ICSTest, TextEscapesAndDropsControls) {
  // CR LF gives one \n, not two; the control byte becomes a blank and the tab stays.
  EXPECT_EQ(ICSText("a,b;c\\d\ne\r\nf\x01g\th"), "a\\,b\\;c\\\\d\\ne\\nf g\th");
}

TEST(ExportFormatTest, UnknownFormatIsNamed) {
  EXPECT_EQ(ParseFormat("csv"), Format::kCSV);
  EXPECT_ERROR(ParseFormat("xml"), "unknown export format \"xml\": use json, csv or ics");
}

}  // namespace
}  // namespace pomly::exchange
