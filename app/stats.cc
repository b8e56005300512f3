// statsAction: statistics of a period as JSON or a local web report.
#include "app/actions.h"
#include "internal/errors/error.h"

namespace pomly::app {

void statsAction(Context& /*ctx*/) { throw Error("not implemented yet"); }

}  // namespace pomly::app
