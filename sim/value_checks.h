// What a value must be, whatever its field, before the simulator stores it
// or computes with it: a double finite, a duration within about 285 years
// (its microseconds then fit a double exactly and never overflow a 64-bit
// count), an integer within its type. A value a client sends or a state
// file holds that breaks one is refused with its key, as a wrong type is.
#pragma once

#include <cstdint>
#include <string>

#include <corvane/corvane.h>

namespace zelsim {

// Longest duration, either sign, in seconds.
constexpr int64_t kMaxDurationSeconds = 9000000000LL;

// True for a duration of at most kMaxDurationSeconds whose microseconds
// part is below a second (of either sign).
bool usable_duration(const corvane::TimePeriod& p);
bool usable_duration_seconds(double seconds);
// The duration in microseconds; callers check usable_duration first.
int64_t duration_us(const corvane::TimePeriod& p);

// Raises SchemaError (tuple_json.h) for field `i` of `t` when its value is
// not usable; `key` names it.
void check_value(const corvane::Tuple& t, std::size_t i, const std::string& key);

}  // namespace zelsim
