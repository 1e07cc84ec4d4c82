// Dates as the interface records carry them (signed epoch seconds) and as
// the middleware carries them (TimeDate).
#pragma once

#include <cstdint>

#include "middleware/middleware.h"

namespace zel_dotnet {
namespace core {

// The date as local broken-down time, then as seconds through _mktime64;
// its -1 (a date it cannot represent) is kept. The last few dates converted
// are remembered with their seconds.
int64_t to_epoch_seconds(const mw::TimeDate& date);

// The caller's value, unchanged.
inline mw::TimeDate to_time_date(int64_t epoch_seconds) { return mw::TimeDate(epoch_seconds); }

// What a read of an absent date gives.
inline mw::TimeDate absent_time_date() { return mw::TimeDate(int64_t{0}); }

}  // namespace core
}  // namespace zel_dotnet
