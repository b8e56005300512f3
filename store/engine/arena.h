// Bump allocation of byte buffers that live as long as one transaction: the
// copies of keys and values it was given, inline bucket images and the page
// images a commit writes. Consecutive small allocations from one block are
// adjacent, which lets the commit write runs of pages with one call.
//
// Blocks come from a process-wide pool and go back to it, so a process that
// commits again and again reuses memory that is already mapped instead of
// paying for fresh pages each time.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace pomly::engine {

class BlockPool {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  static constexpr std::size_t kMaxPooled = 32;  // 32 MiB kept at most

  static BlockPool& Instance() {
    static BlockPool* pool = new BlockPool();  // never destroyed: used until exit
    return *pool;
  }
  std::unique_ptr<std::byte[]> Take() {
    {
      std::lock_guard lk(mu_);
      if (!blocks_.empty()) {
        auto b = std::move(blocks_.back());
        blocks_.pop_back();
        return b;
      }
    }
    return std::make_unique_for_overwrite<std::byte[]>(kBlockSize);
  }
  void Give(std::unique_ptr<std::byte[]> b) {
    std::lock_guard lk(mu_);
    if (blocks_.size() < kMaxPooled) blocks_.push_back(std::move(b));
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& other) noexcept { *this = std::move(other); }
  Arena& operator=(Arena&& other) noexcept {
    if (this != &other) {
      release();
      blocks_ = std::move(other.blocks_);
      large_ = std::move(other.large_);
      cur_ = other.cur_;
      left_ = other.left_;
      other.cur_ = nullptr;
      other.left_ = 0;
    }
    return *this;
  }
  ~Arena() { release(); }

  // n uninitialised bytes, valid until the arena is destroyed.
  [[nodiscard]] std::byte* Alloc(std::size_t n) {
    if (n <= left_) {
      std::byte* p = cur_;
      cur_ += n;
      left_ -= n;
      return p;
    }
    // A large request gets memory of its own; the current block stays in use.
    if (n > BlockPool::kBlockSize / 4) {
      large_.push_back(std::make_unique_for_overwrite<std::byte[]>(n));
      return large_.back().get();
    }
    blocks_.push_back(BlockPool::Instance().Take());
    cur_ = blocks_.back().get() + n;
    left_ = BlockPool::kBlockSize - n;
    return blocks_.back().get();
  }

  [[nodiscard]] std::string_view Copy(std::string_view s) {
    if (s.empty()) return {};
    std::byte* p = Alloc(s.size());
    std::memcpy(p, s.data(), s.size());
    return {reinterpret_cast<const char*>(p), s.size()};
  }

 private:
  void release() {
    for (auto& b : blocks_) BlockPool::Instance().Give(std::move(b));
    blocks_.clear();
    large_.clear();
    cur_ = nullptr;
    left_ = 0;
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::vector<std::unique_ptr<std::byte[]>> large_;
  std::byte* cur_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace pomly::engine
