// Dates and durations as people read them: epoch seconds as ISO 8601 UTC
// ("2026-03-01T12:00:00Z") and microsecond counts as decimal seconds.
// Both conversions are exact in both directions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelctl {

std::string iso_utc(int64_t epoch_seconds);
// "YYYY-MM-DDTHH:MM:SSZ" only; nothing when the text is not that.
std::optional<int64_t> parse_iso_utc(const std::string& text);

double seconds_of(int64_t microseconds);
// Rounded to the microsecond; nothing beyond the 64-bit range.
std::optional<int64_t> microseconds_of(double seconds);

}  // namespace zelctl
