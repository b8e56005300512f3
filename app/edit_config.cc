// editConfigAction: open the settings file in the user's editor.
#include "app/actions.h"
#include "internal/errors/error.h"

namespace pomly::app {

void editConfigAction(Context& /*ctx*/) { throw Error("not implemented yet"); }

}  // namespace pomly::app
