/*
 * Turns field values into what a status bar prints: a user's template, the default text, a tooltip
 * or a JSON object. A template is checked in full when parsed and kept as a sequence of literal
 * and field pieces, so rendering only joins them and has no errors of its own to report. The
 * built-in texts tell the two states apart by the class "idle" and take an empty shown value to
 * mean that there is nothing to say.
 */
#include "timer/status_template.h"

#include <fmt/format.h>

#include <algorithm>

#include "internal/errors/error.h"
#include "internal/json/writer.h"

namespace pomly::timer {
namespace {

// An unknown name and a null field both come out empty, so callers need just one test for a
// missing value.
std::string shown(const StatusFields& f, std::string_view name) {
  const FieldValue* v = f.Find(name);
  return v ? v->Shown() : std::string();
}

}  // namespace

StatusTemplate StatusTemplate::Parse(std::string_view text, std::string_view flag) {
  StatusTemplate t;
  std::string literal;
  // Ends the current run of literal text as one piece. It has to run before a field is added, or
  // the text would land after it; the clear gives the moved-from string a known state.
  const auto flush = [&] {
    if (!literal.empty()) t.pieces_.push_back({std::move(literal)});
    literal.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Pairs are taken from the left, so "{{{name}}}" reads as a literal "{", the field name, and a
    // literal "}".
    const bool doubled = i + 1 < text.size() && text[i + 1] == c;
    if (c == '}') {
      if (!doubled) throw Errorf(Code::kInvalid, "single }} in {} (write }}}} for a brace)", flag);
      literal += '}';
      ++i;
      continue;
    }
    if (c != '{') {
      literal += c;
      continue;
    }
    if (doubled) {
      literal += '{';
      ++i;
      continue;
    }
    const size_t close = text.find('}', i + 1);
    if (close == std::string_view::npos) {
      throw Errorf(Code::kInvalid, "unclosed {{ in {} (write {{{{ for a brace)", flag);
    }
    const std::string_view name = text.substr(i + 1, close - i - 1);
    // This also rejects "{}": Render takes a piece with an empty name for literal text, so such a
    // name must not get through.
    if (std::none_of(kStatusFields.begin(), kStatusFields.end(),
                     [&](const FieldInfo& f) { return f.name == name; })) {
      throw Errorf(Code::kInvalid, "unknown field {{{}}} in {}", name, flag);
    }
    flush();
    t.pieces_.push_back({{}, std::string(name)});
    // The loop's own increment then steps past the closing brace.
    i = close;
  }
  flush();
  return t;
}

std::string StatusTemplate::Render(const StatusFields& fields) const {
  std::string out;
  for (const Piece& p : pieces_) out += p.name.empty() ? p.text : shown(fields, p.name);
  return out;
}

bool StatusTemplate::Uses(std::string_view name) const {
  return std::any_of(pieces_.begin(), pieces_.end(),
                     [&](const Piece& p) { return p.name == name; });
}

std::string DefaultStatusText(const StatusFields& f) {
  // A session of some other name has an empty class, not "idle", and so still shows its remaining
  // time.
  if (f.css_class != "idle") return shown(f, "label") + ": " + shown(f, "remaining");
  // Progress toward a goal replaces the plain work time: "3/8 today" rather than "2h05m today".
  const std::string goal = shown(f, "goal");
  const std::string today = goal.empty() ? shown(f, "today") : goal;
  return today.empty() ? std::string() : today + " today";
}

std::string StatusTooltip(const StatusFields& f) {
  std::string out;
  if (f.css_class == "idle") {
    out = "No timer running";
  } else {
    std::string name = shown(f, "name");
    if (f.css_class == "work")
      name += fmt::format(" {}/{}", shown(f, "cycle"), shown(f, "interval"));
    out = fmt::format("{}: {} left, until {}", name, shown(f, "remaining"), shown(f, "end"));
  }
  const std::string today = shown(f, "today");
  // With the day's figures unknown, the tooltip is its first line alone.
  if (today.empty()) return out;
  const std::string n = shown(f, "today_sessions");
  out += fmt::format("\nToday: {} of work, {} {} completed", today, n,
                     n == "1" ? "session" : "sessions");
  const std::string goal = shown(f, "goal");
  // setDay fills both goal fields together, so testing one covers the percentage too.
  if (!goal.empty()) out += fmt::format(", goal {} ({}%)", goal, shown(f, "goal_percent"));
  return out;
}

std::string StatusJSON(const StatusFields& f, std::string_view text) {
  json::Writer w;
  w.BeginObject();
  w.Key("text");
  w.String(text);
  w.Key("alt");
  w.String(shown(f, "kind"));
  w.Key("tooltip");
  w.String(StatusTooltip(f));
  w.Key("class");
  w.String(f.css_class);
  w.Key("percentage");
  const FieldValue* percent = f.Find("percent");
  // A null percent becomes 0 here, while the "percent" member written by the loop below stays
  // null.
  w.Int(percent && percent->type == FieldValue::Type::kNumber ? percent->number : 0);
  // Names and values are paired by position, so values must keep the table's order; the second
  // bound stops at the end of a shorter list.
  for (size_t i = 0; i < kStatusFields.size() && i < f.values.size(); ++i) {
    w.Key(kStatusFields[i].name);
    const FieldValue& v = f.values[i];
    switch (v.type) {
      case FieldValue::Type::kText:
        w.String(v.text);
        break;
      case FieldValue::Type::kNumber:
        w.Int(v.number);
        break;
      case FieldValue::Type::kNull:
        w.Null();
        break;
    }
  }
  w.EndObject();
  return w.Take();
}

}  // namespace pomly::timer
