// Whole small files of the program's own: its settings file, the status file
// and the notification icon. They are read with a size limit and only when
// they are regular files, so that a name that leads to a device, a FIFO or a
// huge file gives a clear error instead of an endless read or a hang; they
// are written whole, or replaced through a temporary file.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace pomly::platform {

// Whether a symbolic link at the last component of a path is followed.
// Files in the program's data folder are not followed: a link planted there
// would redirect the program's writes to another file of the user's.
enum class Symlink { kFollow, kRefuse };

// Reads the whole regular file at path, which must hold at most max_size
// bytes. Opening never waits (a FIFO is refused, not read). Throws
// pomly::Error:
//   kNotFound "open <path>: <system text>" when nothing is at path;
//   kInvalid  "<path> is not a regular file" (a device, a FIFO, a socket),
//             "<path> is a symbolic link" (with Symlink::kRefuse),
//             "<path> is larger than <max_size, as 64 KiB or 1 MiB>";
//   kIo       "open <path>: <system text>", "read <path>: <system text>"
//             (a folder: "read <path>: Is a directory", in the system's words).
[[nodiscard]] std::string ReadRegularFile(const std::string& path, std::size_t max_size,
                                          Symlink symlink);

// Writes bytes to the file at path, creating it with the given permission bits
// (subject to the umask) or emptying an existing one first. With
// Symlink::kRefuse a link at path is not opened. Throws pomly::Error
// (Code::kIo) "open <path>: <system text>" or "write <path>: <system text>".
void WriteFile(const std::string& path, std::span<const std::byte> bytes, unsigned mode,
               Symlink symlink = Symlink::kFollow);

// Writes bytes to a new temporary file beside path, makes them durable and
// then renames it over path, so that path holds either its old content or
// all of the new one, never a part (a full disk leaves no cut-short file).
// The new file gets the given permission bits (subject to the umask). On
// failure the temporary file is removed and pomly::Error (Code::kIo) thrown:
// "open|write|rename <path>: <system text>".
void WriteFileAtomic(const std::string& path, std::span<const std::byte> bytes, unsigned mode);

}  // namespace pomly::platform
