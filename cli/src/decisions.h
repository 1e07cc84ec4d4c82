// The server's decision codes of a detection result, by name.
#pragma once

#include <cstdint>

namespace zelctl {

// "unknown" for a code the table does not hold.
const char* decision_name(int32_t decision);

}  // namespace zelctl
