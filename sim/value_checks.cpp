// Checked by type alone: the physical range of each field is another
// matter. NaN and the infinities cannot be written to the state file as
// JSON at all, so a set holding one would leave a file that no start reads.
#include "value_checks.h"

#include <cmath>

#include "tuple_json.h"

namespace zelsim {

bool usable_duration(const corvane::TimePeriod& p) {
    return p.seconds() >= -kMaxDurationSeconds && p.seconds() <= kMaxDurationSeconds &&
           p.microseconds() > -1000000 && p.microseconds() < 1000000;
}

bool usable_duration_seconds(double seconds) {
    return std::isfinite(seconds) && std::fabs(seconds) <= static_cast<double>(kMaxDurationSeconds);
}

int64_t duration_us(const corvane::TimePeriod& p) { return p.seconds() * 1000000 + p.microseconds(); }

void check_value(const corvane::Tuple& t, std::size_t i, const std::string& key) {
    const corvane::Symbol& name = t.field_name(i);
    switch (t.field_type(i)) {
        case corvane::Type::Double:
            if (!std::isfinite(t.get_double(name, 0.0))) throw SchemaError(key, "not a finite number");
            return;
        case corvane::Type::TimePeriod:
            if (!usable_duration(t.get_time_period(name, corvane::TimePeriod())))
                throw SchemaError(key, "a duration beyond " + std::to_string(kMaxDurationSeconds) + " s");
            return;
        default: return;
    }
}

}  // namespace zelsim
