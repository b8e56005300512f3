// statusAction: print the status line of the running timer.
#include "app/actions.h"
#include "internal/errors/error.h"

namespace pomly::app {

void statusAction(Context& /*ctx*/) { throw Error("not implemented yet"); }

}  // namespace pomly::app
