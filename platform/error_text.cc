/*
 * Returns strerror's own storage, which callers must not free.
 */
#include "platform/error_text.h"

#include <cstring>

namespace platform {

const char* describeError(int error) { return std::strerror(error); }

}  // namespace platform
