// A file written piece by piece that replaces the one at its path only when
// finished: the pieces go to a temporary file beside it, which is made durable
// and renamed over the path by Commit. Until then the path keeps its old
// content (or nothing), so a failed or interrupted writer never leaves a
// cut-short file there. For outputs too large to build whole in memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pomly::platform {

class ReplacingFile {
 public:
  // Creates the temporary file beside path (any leftover of this process id
  // goes first) with the given permission bits, subject to the umask. Throws
  // pomly::Error (kIo) "open <temporary path>: <system text>".
  ReplacingFile(const std::string& path, unsigned mode);
  ReplacingFile(ReplacingFile&&) noexcept;
  ReplacingFile& operator=(ReplacingFile&&) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~ReplacingFile();

  // Appends bytes. Throws pomly::Error (kIo) "write <temporary path>: ...".
  void Write(std::string_view bytes);
  // Makes the bytes durable, then renames the temporary file over path. Throws
  // pomly::Error (kIo) "write|rename <path>: ..."; the path is then unchanged
  // and the temporary file removed.
  void Commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pomly::platform
