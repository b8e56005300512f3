#include "internal/ui/bar.h"

#include <gtest/gtest.h>

#include "internal/ui/width.h"

namespace pomly::ui {
namespace {

TEST(BarTest, DrawsFullBlocksAndOneEighthBlockForTheRest) {
  struct Case {
    double value, max;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {10, 10, 4, "████"}, {5, 10, 4, "██"},
      {5.5, 10, 4, "██▎"},  // 2.2 columns: 17.6 eighths, rounded to 18
      {1, 10, 4, "▍"},      // 3.2 eighths
      {0.01, 10, 4, "▏"},   // a little time still shows
      {0, 10, 4, ""},      {-3, 10, 4, ""},
      {20, 10, 4, "████"},  // clipped at max
      {3, 0, 4, ""},        // nothing to scale by
      {3, 3, 0, ""},
  };
  for (const Case& c : cases) {
    const std::string bar = Bar(c.value, c.max, c.width);
    EXPECT_EQ(bar, c.want) << c.value << "/" << c.max << " in " << c.width;
    EXPECT_LE(DisplayWidth(bar), static_cast<size_t>(std::max(c.width, 0)));
  }
}

}  // namespace
}  // namespace pomly::ui
