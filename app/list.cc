// listAction: list the sessions of a period as a table or JSON.
#include "app/actions.h"
#include "internal/errors/error.h"

namespace pomly::app {

void listAction(Context& /*ctx*/) { throw Error("not implemented yet"); }

}  // namespace pomly::app
