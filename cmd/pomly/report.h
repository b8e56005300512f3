// How a run of pomly ends: the one place that turns a failed run into its log
// record, its error line and its exit status. Library code only throws.
#pragma once

#include <functional>

namespace pomly::entry {

// Runs fn and gives its exit status. A failed run is reported here, once:
//  - pomly::Fatal: the "an error occurred" record when it asks for one, then
//    its text as an error line; its own status;
//  - pomly::Error or any other exception: the "an error occurred" record with
//    the text, then the error line; status 1.
// The error line takes whatever style the run left in force (the before-hook
// restyles it), so it reads as it would have at the point of failure.
[[nodiscard]] int Report(const std::function<int()>& fn);

}  // namespace pomly::entry
