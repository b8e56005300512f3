// Where finished log records go: the rotating file writer in the program, a
// memory sink in tests.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pomly::log {

class Sink {
 public:
  virtual ~Sink() = default;
  // Takes one whole record, its final "\n" included. May be called from several
  // threads at once. Throws pomly::Error when the record can't be kept; the
  // logger then drops it.
  virtual void Write(std::string_view record) = 0;
};

// Keeps every record in memory; for tests that look at what was logged.
class MemorySink : public Sink {
 public:
  void Write(std::string_view record) override {
    std::lock_guard lock(mu_);
    records_.emplace_back(record);
  }
  // The records so far, in the order they were written.
  [[nodiscard]] std::vector<std::string> Records() const {
    std::lock_guard lock(mu_);
    return records_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> records_;
};

}  // namespace pomly::log
