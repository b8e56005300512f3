/*
 * Compares the embedded files with the files on disk they were built from. List supplies the
 * paths, Read the embedded bytes and ReadSourceFile the bytes to expect; further tests check that
 * the web page's parts are present and that unknown paths give nothing.
 */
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

// The file an embedded path was made from: committed under internal/static,
// or made by the build (the page's bundled script, fonts and picker styles).
std::string ReadSourceFile(std::string_view rel) {
  std::filesystem::path path = std::filesystem::path(POMLY_SOURCE_DIR) / "internal/static" / rel;
  if (!std::filesystem::exists(path))
    path = std::filesystem::path(POMLY_STATIC_GENERATED_DIR) / rel;
  // Binary mode keeps Windows from translating line ends, which would break the byte comparison. A
  // file that can't be opened reads as empty.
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
    // Has to stop the test on a mismatch: memcmp below reads on_disk.size() bytes from both
    // buffers.
    ASSERT_EQ(bytes->size(), on_disk.size()) << path;
    EXPECT_EQ(0, std::memcmp(bytes->data(), on_disk.data(), on_disk.size())) << path;
  }
}

TEST(StaticFilesTest, WebTreeHoldsThePageAndWhatTheBuildMakes) {
  for (std::string_view path :
       {"web/index.html", "web/css/styles.css", "web/js/script.js", "web/images/favicon.ico",
        "web/images/logo.png", "web/dist/script.js", "web/css/air-datepicker.css",
        "web/fonts/Inter-Regular.woff", "web/fonts/Inter-Bold.woff"}) {
    auto bytes = Read(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    EXPECT_GT(bytes->size(), 100u) << path;
  }
}

TEST(StaticFilesTest, UnknownPathIsAbsent) {
  EXPECT_FALSE(Read("files/nosuch.ogg").has_value());
  EXPECT_FALSE(Read("").has_value());
  // A folder is only a prefix of paths, not an entry.
  EXPECT_FALSE(Read("files").has_value());
}

}  // namespace
}  // namespace pomly::static_files
