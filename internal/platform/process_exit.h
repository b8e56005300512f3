// Ending the process on the spot.
#pragma once

namespace pomly::platform {

// Flushes standard output and standard error and ends the process with status,
// without running static destructors: other threads (watchers, the audio
// callback, the log cleanup) may still be running and must not see their
// objects destroyed under them.
[[noreturn]] void Exit(int status);

}  // namespace pomly::platform
