// resumeAction: continue a paused timer with its stored settings.
#include "app/actions.h"
#include "internal/errors/error.h"

namespace pomly::app {

void resumeAction(Context& /*ctx*/) { throw Error("not implemented yet"); }

}  // namespace pomly::app
