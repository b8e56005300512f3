#include "internal/ui/bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace pomly::ui {

std::string Bar(double value, double max, int width) {
  if (value <= 0 || max <= 0 || width <= 0) return "";
  // The eighths of a column to draw; a value above 0 gets one at least.
  const double fraction = std::min(value / max, 1.0);
  const auto eighths = std::max<long>(1, std::lround(fraction * width * 8));
  // The partial blocks by eighths filled, 1 ("▏") to 7 ("▉").
  constexpr std::array<std::string_view, 8> kPartial = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
  std::string bar;
  for (long i = 0; i < eighths / 8; ++i) bar += "█";
  bar += kPartial[static_cast<size_t>(eighths % 8)];
  return bar;
}

}  // namespace pomly::ui
