// Bump allocation of byte buffers that live as long as one transaction: the
// copies of keys and values it was given, inline bucket images and the page
// images a commit writes. Consecutive small allocations from one block are
// adjacent, which lets the commit write runs of pages with one call.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace pomly::engine {

class Arena {
 public:
  explicit Arena(std::size_t first_block = 4096, std::size_t max_block = std::size_t{1} << 20)
      : next_block_(first_block), max_block_(max_block) {}

  // n uninitialised bytes, valid until the arena is destroyed.
  [[nodiscard]] std::byte* Alloc(std::size_t n) {
    if (n <= left_) {
      std::byte* p = cur_;
      cur_ += n;
      left_ -= n;
      return p;
    }
    // A large request gets a block of its own; the current block stays in use.
    if (n > next_block_ / 4) {
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(n));
      return blocks_.back().get();
    }
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(next_block_));
    cur_ = blocks_.back().get() + n;
    left_ = next_block_ - n;
    if (next_block_ < max_block_) next_block_ *= 2;
    return blocks_.back().get();
  }

  [[nodiscard]] std::string_view Copy(std::string_view s) {
    if (s.empty()) return {};
    std::byte* p = Alloc(s.size());
    std::memcpy(p, s.data(), s.size());
    return {reinterpret_cast<const char*>(p), s.size()};
  }

 private:
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* cur_ = nullptr;
  std::size_t left_ = 0;
  std::size_t next_block_;
  std::size_t max_block_;
};

}  // namespace pomly::engine
