// deleteAction: permanently delete the sessions of a period.
#include "app/actions.h"
#include "internal/errors/error.h"

namespace pomly::app {

void deleteAction(Context& /*ctx*/) { throw Error("not implemented yet"); }

}  // namespace pomly::app
