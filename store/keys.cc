#include "store/keys.h"

namespace pomly::store {

std::string KeyText(const timeutil::Instant& t) { return timeutil::FormatRFC3339Nano(t); }

std::string RangeBoundText(const timeutil::Instant& t) { return timeutil::FormatRFC3339(t); }

}  // namespace pomly::store
