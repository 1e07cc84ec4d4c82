// Durations as the interface records carry them (signed microseconds) and
// as the middleware carries them (TimePeriod).
#pragma once

#include <cstdint>

#include "middleware/middleware.h"

namespace zel_dotnet {
namespace core {

// Whole seconds (truncated toward zero, held in 32 bits) and the remaining
// microseconds with the sign of the value, flag false: 1 500 000 gives
// (1, 500 000), -1 500 000 gives (-1, -500 000). Whole seconds beyond the
// 32-bit range saturate at its ends instead of wrapping to the other sign.
mw::TimePeriod to_time_period(int64_t microseconds);

// seconds × 1 000 000 + microseconds of the period, in 64 bits; saturates at
// the ends of the 64-bit range for periods (from a peer) that exceed it.
int64_t to_microseconds(const mw::TimePeriod& period);

// What a read of an absent duration gives.
inline mw::TimePeriod absent_time_period() { return mw::TimePeriod(0, 0, true); }

}  // namespace core
}  // namespace zel_dotnet
