#include "internal/static/static_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pomly::static_files {
namespace {

std::string ReadSourceFile(std::string_view rel) {
  std::filesystem::path path = std::filesystem::path(POMLY_SOURCE_DIR) / "internal/static" / rel;
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StaticFilesTest, EveryEmbeddedFileReadsBackByteForByte) {
  auto paths = List();
  ASSERT_FALSE(paths.empty());
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  for (std::string_view path : paths) {
    auto bytes = Read(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    std::string on_disk = ReadSourceFile(path);
    ASSERT_EQ(bytes->size(), on_disk.size()) << path;
    EXPECT_EQ(0, std::memcmp(bytes->data(), on_disk.data(), on_disk.size())) << path;
  }
}

TEST(StaticFilesTest, UnknownPathIsAbsent) {
  EXPECT_FALSE(Read("files/nosuch.ogg").has_value());
  EXPECT_FALSE(Read("").has_value());
  EXPECT_FALSE(Read("files").has_value());
}

}  // namespace
}  // namespace pomly::static_files
