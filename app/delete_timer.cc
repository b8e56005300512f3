// deleteTimerAction: delete paused timers by number, or all of them.
#include "app/actions.h"
#include "internal/errors/error.h"

namespace pomly::app {

void deleteTimerAction(Context& /*ctx*/) { throw Error("not implemented yet"); }

}  // namespace pomly::app
