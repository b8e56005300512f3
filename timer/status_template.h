// The text a status bar shows: a template with {field} placeholders
// (status_fields.h names them) that `status --format` and
// `status --idle-format` take, and the one JSON object of `status --json`
// for bars that read JSON (waybar's custom modules, i3blocks' JSON format).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "timer/status_fields.h"

namespace pomly::timer {

// A template read once and rendered for each moment. "{{" and "}}" stand for
// literal braces.
class StatusTemplate {
 public:
  // Reads text. Throws pomly::Error (kInvalid) naming flag (as typed, e.g.
  // "--format") and the fault: an unknown field ("unknown field {foo} in
  // --format"), a "{" without its "}", or a lone "}".
  [[nodiscard]] static StatusTemplate Parse(std::string_view text, std::string_view flag);

  // The text with each placeholder replaced by its field's value as shown
  // (empty for a field without a value in this state).
  [[nodiscard]] std::string Render(const StatusFields& fields) const;

  // Whether the template shows the field named name.
  [[nodiscard]] bool Uses(std::string_view name) const;

 private:
  struct Piece {
    std::string text;       // literal text, when name is empty
    std::string name = {};  // the field's name
  };
  std::vector<Piece> pieces_;
};

// The text shown without a template: "[Work 2/4]: 17:05" while a timer
// counts down; with none, "3/8 today" (with a goal), "2h05m today", or
// empty when the day's figures are unknown.
[[nodiscard]] std::string DefaultStatusText(const StatusFields& fields);

// The longer text for a tooltip: the session on its first line ("Work
// session 2/4: 17:05 left, until 14:25:00", or "No timer running"), the day on
// the second ("Today: 2h05m of work, 3 sessions completed, goal 3/8 (37%)").
[[nodiscard]] std::string StatusTooltip(const StatusFields& fields);

// One compact JSON object: "text", "alt" (the kind), "tooltip", "class" and
// "percentage" (the session's percent, 0 without one), the members a waybar
// custom module reads, then every field of kStatusFields by name (null
// where it has no value). No line break at the end.
[[nodiscard]] std::string StatusJSON(const StatusFields& fields, std::string_view text);

}  // namespace pomly::timer
