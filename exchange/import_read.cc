/*
 * Turns pomly JSON text, Timewarrior JSON or a database file into Incoming values. Each reader
 * fills a local vector and returns it after the last item, so an exception discards everything
 * gathered. Arrays go through one walker that finds the line of an element and puts name and line
 * before its errors; line-by-line text does the same in its own loop. Both text readers finish in
 * one helper that refuses a zero start time and encodes the record, while the database reader
 * keeps the stored text and makes that check itself.
 */
#include "exchange/import_read.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "internal/errors/error.h"
#include "internal/json/reader.h"
#include "store/keys.h"
#include "store/other_file.h"

namespace pomly::exchange {
namespace {

// The carriage return is included so that an empty line of a CRLF file counts as blank.
constexpr std::string_view kBlanks = " \t\r\n";

// The line (from 1) of the byte at pos in text.
size_t lineAt(std::string_view text, const char* pos) {
  const auto offset = static_cast<size_t>(pos - text.data());
  return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// A session as import takes it: it must have a start time, which is its key.
Incoming incoming(models::Session s, std::string origin) {
  if (s.start_time.IsZero()) throw Error("the session has no start_time", Code::kCorrupt);
  Incoming in;
  // Encoded before s is moved from. Encoding afresh also gives input with another member order the
  // store's form, which PlanImport compares as text.
  in.record = models::EncodeSession(s);
  in.session = std::move(s);
  in.origin = std::move(origin);
  return in;
}

// Runs read over each element of the array text, and gives its errors the
// input's name and the line where the element starts.
void forEachElementWithLine(std::string_view text, std::string_view name,
                            const std::function<void(json::Value&, size_t line)>& read) {
  // Starts at 1 so that an error before the first element still names a line; later it holds the
  // line of the element started last.
  size_t line = 1;
  try {
    json::ParseArray(text, [&](json::Value& v) {
      // Blanks before the element belong to the line it starts on.
      const char* pos = v.cursor().pos;
      while (pos < v.cursor().end && kBlanks.find(*pos) != std::string_view::npos) ++pos;
      line = lineAt(text, pos);
      read(v, line);
    });
  } catch (const Error& e) {
    // The result is kCorrupt whatever code the caught error had.
    throw Error(fmt::format("{}:{}: {}", name, line, e.what()), Code::kCorrupt);
  }
}

// A Timewarrior time: 20240310T080000Z (UTC, whole seconds).
timeutil::Instant timewarriorTime(std::string_view text, std::string_view member) {
  // Checks nothing itself, so it may run only once shaped holds. digits(4, 2) of 20240310T080000Z
  // reads "03" as 3.
  const auto digits = [&](size_t from, size_t n) {
    int v = 0;
    for (size_t i = from; i < from + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  // The size test comes first and stops the rest from indexing past a shorter text.
  const bool shaped =
      text.size() == 16 && text[8] == 'T' && text[15] == 'Z' &&
      std::all_of(text.begin(), text.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }) &&
      std::all_of(text.begin() + 9, text.begin() + 15, [](char c) { return c >= '0' && c <= '9'; });
  if (shaped) {
    const int month = digits(4, 2), day = digits(6, 2);
    const int hour = digits(9, 2), minute = digits(11, 2), second = digits(13, 2);
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 &&
        second <= 59) {
      const timeutil::Instant t = timeutil::Instant::FromCivil(
          digits(0, 4), month, day, hour, minute, second, 0, timeutil::Zone::UTC());
      // FromCivil carries an impossible day (February 30) into the next month.
      if (t.Day() == day) return t.Local();
    }
  }
  // Reached for a wrong shape, a field out of range, or a day its month lacks: 20240230 turns into
  // March 1, whose day 1 isn't 30.
  throw Errorf(Code::kCorrupt, "member \"{}\": \"{}\" is not a time such as 20240310T080000Z",
               member, text);
}

}  // namespace

std::vector<Incoming> ReadPomlyText(std::string_view text, std::string_view name) {
  std::vector<Incoming> out;
  // A byte order mark, which some editors add, is no part of the JSON.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return out;
  // The first non-blank byte alone picks the form: an array or null goes to the walker, anything
  // else is read line by line.
  if (text[first] == '[' || text[first] == 'n') {
    forEachElementWithLine(text, name, [&](json::Value& v, size_t line) {
      out.push_back(
          incoming(models::DecodeSession(json::GetRaw(v)), fmt::format("{}:{}", name, line)));
    });
    return out;
  }
  size_t line = 0;
  // For "a\nb" (size 3) the pieces are 0-1 and 2-3; then pos is 4 and the loop ends. A final
  // newline only adds an empty piece, which is skipped.
  for (size_t pos = 0; pos <= text.size();) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view piece = text.substr(pos, end - pos);
    ++line;
    pos = end + 1;
    if (piece.find_first_not_of(kBlanks) == std::string_view::npos) continue;
    try {
      out.push_back(incoming(models::DecodeSession(piece), fmt::format("{}:{}", name, line)));
    } catch (const Error& e) {
      throw Error(fmt::format("{}:{}: {}", name, line, e.what()), Code::kCorrupt);
    }
  }
  return out;
}

std::vector<Incoming> ReadTimewarriorText(std::string_view text, std::string_view name,
                                          std::vector<std::string>& open) {
  std::vector<Incoming> out;
  forEachElementWithLine(text, name, [&](json::Value& v, size_t line) {
    std::string start, end;
    models::TagList tags;
    json::ForEachMember(v, [&](std::string_view key, json::Value& m) {
      if (key == "start") start = json::GetString(m);
      if (key == "end") end = json::GetString(m);
      if (key == "tags") tags = json::GetStringList(m);
    });
    const std::string origin = fmt::format("{}:{}", name, line);
    if (start.empty()) throw Error("the interval has no start", Code::kCorrupt);
    // A missing start is an error even without an end, while an open interval is left out before
    // its start is parsed.
    if (end.empty()) {
      open.push_back(origin);
      return;
    }
    models::Session s;
    s.start_time = timewarriorTime(start, "start");
    s.end_time = timewarriorTime(end, "end");
    if (s.end_time.Before(s.start_time))
      throw Error("the interval ends before it starts", Code::kCorrupt);
    s.name = "Work session";
    // An empty list leaves the tags unset, the same as no "tags" member.
    if (tags && !tags->empty()) s.tags = std::move(tags);
    s.timeline = {{s.start_time, s.end_time}};
    s.duration = s.end_time.Sub(s.start_time);
    s.completed = true;
    out.push_back(incoming(std::move(s), origin));
  });
  return out;
}

std::vector<Incoming> ReadDatabaseFile(const std::string& path) {
  std::vector<Incoming> out;
  store::ForEachSessionInFile(path, [&](const models::SessionRecordView& r) {
    Incoming in;
    // Copied out of the view, not encoded again, so the record keeps the file's own text.
    in.record = std::string(r.text);
    in.session = models::ToSession(r);
    in.origin = fmt::format("{}: record {}", path, store::KeyText(in.session.start_time));
    if (in.session.start_time.IsZero()) {
      throw Errorf(Code::kCorrupt, "{}: the session has no start_time", in.origin);
    }
    out.push_back(std::move(in));
  });
  return out;
}

}  // namespace pomly::exchange
