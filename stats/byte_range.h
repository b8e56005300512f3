// The Range header of a request for a file, read as RFC 9110 (section 14)
// has it, for the static file handler.
#pragma once

#include <cstdint>
#include <string_view>

namespace pomly::stats {

// What to answer a Range header with.
struct RangeAnswer {
  enum class Kind {
    kWhole,          // 200 with the whole file: the header is ignored
    kPart,           // 206 with the bytes first..last
    kUnsatisfiable,  // 416
  } kind = Kind::kWhole;
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
};

// The answer to the Range header value for a file of size bytes:
//   - a unit other than "bytes" (in any case): the whole file, as a server
//     must ignore a unit it doesn't know;
//   - a "bytes" ranges-specifier that doesn't parse ("bytes=x-", "bytes=-",
//     a range whose last byte comes before its first: "bytes=5-2"): 416;
//   - no range that the file satisfies (each starts at or past its end, or
//     asks for the last 0 bytes): 416;
//   - one range: that part, its end cut to the file's; numbers too large
//     for 64 bits stand for the largest;
//   - several ranges, some satisfiable: the whole file (a server may ignore
//     the header; one part spares the client a multipart body).
[[nodiscard]] RangeAnswer ReadRange(std::string_view header, uint64_t size);

}  // namespace pomly::stats
