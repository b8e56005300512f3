// Horizontal bars drawn with block characters, for charts in the terminal.
#pragma once

#include <string>

namespace pomly::ui {

// A bar of value / max of width columns, in full blocks ("█") and one final
// eighth block ("▏" .. "▉") for the remainder, so that bars differing by an
// eighth of a column still differ. Gives "" for a value of 0 or less, and at
// least "▏" for any value above 0, so that a little time never looks like
// none. A value above max is drawn as max. The bar has no padding: its display
// width is at most width.
[[nodiscard]] std::string Bar(double value, double max, int width);

}  // namespace pomly::ui
