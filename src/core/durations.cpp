/*
 * Converts signed microsecond counts to TimePeriod and back, clamping at the range ends in both
 * directions.
 */
#include "core/durations.h"

#include <limits>

#include <sys/time.h>

namespace zel_dotnet {
namespace core {

mw::TimePeriod to_time_period(int64_t microseconds) {
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t seconds = microseconds / 1000000;
    // Clamped before the narrowing cast: 3000000000 seconds would otherwise become -1294967296.
    if (seconds < kMin) seconds = kMin;
    if (seconds > kMax) seconds = kMax;
    const int32_t whole = static_cast<int32_t>(seconds);
    // The remainder comes from the original value, so it survives clamping: 3000000000000007 gives
    // (2147483647, 7).
    return mw::TimePeriod(static_cast<int64_t>(whole), microseconds % 1000000, false);
}

int64_t to_microseconds(const mw::TimePeriod& period) {
    const timeval tv = period;
    const int64_t seconds = static_cast<int64_t>(tv.tv_sec);
    const int64_t micros = static_cast<int64_t>(tv.tv_usec);
    int64_t scaled = 0;
    int64_t total = 0;
    if (__builtin_mul_overflow(seconds, int64_t{1000000}, &scaled) ||
        __builtin_add_overflow(scaled, micros, &total)) {
        // After an overflow the computed values are unusable, so the sign of the seconds picks the
        // end: 10000000000000 seconds gives the maximum.
        const bool negative = seconds < 0 || (seconds == 0 && micros < 0);
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return total;
}

}  // namespace core
}  // namespace zel_dotnet
