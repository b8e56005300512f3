// defaultAction: start a new timer, or record a work session that lies in the past.
#include "app/actions.h"
#include "internal/errors/error.h"

namespace pomly::app {

void defaultAction(Context& /*ctx*/) { throw Error("not implemented yet"); }

}  // namespace pomly::app
