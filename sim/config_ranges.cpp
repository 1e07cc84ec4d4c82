// Bounds are inclusive unless marked open; NaN lies outside every range. A
// duration without a row of its own must be 0 or more.
#include "config_ranges.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tuple_json.h"

using corvane::Tuple;
using corvane::Type;

namespace zelsim {

namespace {

// Checks a record against tables of bounds, permitted texts and ordered pairs, and throws
// SchemaError at the first value that breaks one. check_ranges first has walk descend through the
// nested tuples, building a dotted key for each field and looking it up in kChoices or kRanges. It
// then fetches the two values of each pair in kOrders through value_at. The tables are constant
// and nothing is kept between calls, so a new rule is normally just a new row.
struct Range {
    const char* section;
    const char* key;  // dotted, '*' matches any text
    double min, max;
    bool min_open, max_open;
};

// Upper limit for counts and intensities, where the lower bound is the one that matters.
constexpr double kBig = 1e9;

// walk takes the first row that matches, so a specific key has to stand above a wildcard that also
// covers it. A '*' runs across dots as well: "algorithm.xRaylines*.Cref*" covers
// "algorithm.xRaylinesL.CrefB_L".
const Range kRanges[] = {
    {"characteristics", "resolution", 50.0, 2000.0, false, false},                 // eV FWHM at 5.9 keV
    {"characteristics", "*DetectorTemperature", -100.0, 60.0, false, false},       // degrees C
    {"characteristics", "*AcceleratingVoltage", 0.0, 100.0, false, false},         // kV (0: no tube)
    {"characteristics", "sourceNominalDecayRate", 0.0, 1.0, true, false},          // per day
    {"characteristics", "sourceInitialActivity.sourceDecayRate", 0.0, 1.0, true, false},
    {"characteristics", "angle", 30.0, 90.0, false, false},                        // degrees to the surface
    {"configuration", "acq.frequency", 0.01, 60.0, false, false},                  // s
    {"configuration", "acq.calibration.minDuration", 0.0, 3600.0, false, false},
    {"configuration", "acq.calibration.maxDuration", 0.0, 3600.0, true, false},
    {"configuration", "acq.calibration.peakChannelMinCount", 1.0, kBig, false, false},
    {"configuration", "acq.calibration.maxEvPerChannel", 0.0, 1000.0, true, false},
    {"configuration", "acq.calibration.halfSmoothingWidth", 0.0, 100.0, false, false},
    {"configuration", "acq.measure.leadDetectionThreshold", 0.0, 100.0, true, false},  // mg/cm2
    {"configuration", "acq.measure.calibration.evChannel", 0.0, 1000.0, true, false},
    {"configuration", "acq.measure.calibration.offset", -1e5, 1e5, false, false},       // eV
    {"configuration", "acq.measure.calibration.channel*", 0.0, 8191.0, false, false},
    {"configuration", "acq.measure.calibration.energy*", 0.0, 2e5, true, false},
    {"configuration", "acq.measure.calibration.sourceActivity.sourceDecayRate", 0.0, 1.0, true, false},
    {"configuration", "acq.measure.referenceInformation.leadConcentration", 0.0, 100.0, true, false},
    {"configuration", "acq.measure.referenceInformation.*Intensity", 0.0, kBig, false, false},
    {"configuration", "algorithm.globals.conf", 0.5, 1.0, true, true},
    {"configuration", "algorithm.globals.T_demivie", 0.0, 1e10, true, false},  // s
    {"configuration", "algorithm.xRaylines*.Cref*", 0.0, 100.0, true, false},   // mg/cm2
    {"configuration", "algorithm.calibratedReference0.Tref*", 0.0, 3600.0, true, false},
    {"configuration", "algorithm.calibratedReference0.*alpha_ref*", 0.0, kBig, false, false},  // counts/s
    {"configuration", "algorithm.calibratedReference0.*beta_ref*", 0.0, kBig, false, false},
    {"configuration", "algorithm.accuracyChecks.Lim_deriv_Cvj", 0.0, 1.0, true, false},
    {"configuration", "algorithm.accuracyChecks.Cvj_th", 0.0, 100.0, true, false},
    {"configuration", "algorithm.accuracyChecks.Trefvj_0", 0.0, 3600.0, false, false},
    {"simulator", "inconclusiveBand", 0.0, 100.0, false, false},
};

// Values that must not exceed another.
struct Order {
    const char* section;
    const char* low;
    const char* high;
};
// Equal values are accepted. A pair is skipped when either value is absent or not numeric.
const Order kOrders[] = {
    {"characteristics", "minDetectorTemperature", "maxDetectorTemperature"},
    {"characteristics", "minAcceleratingVoltage", "maxAcceleratingVoltage"},
    {"configuration", "acq.calibration.minDuration", "acq.calibration.maxDuration"},
    {"configuration", "algorithm.xRaylinesL.CrefB_L", "algorithm.xRaylinesL.CrefH_L"},
    {"configuration", "algorithm.xRaylinesK.CrefB_K", "algorithm.xRaylinesK.CrefH_K"},
};

// Texts that take one of a few values.
struct Choice {
    const char* section;
    const char* key;
    const char* values[4];  // null-ended
};
// walk reads the values up to the nullptr, so the array of four has room for three texts at most.
const Choice kChoices[] = {
    {"simulator", "decisionRule", {"interval", "threshold", "band", nullptr}},
};

// A '*' either matches nothing and is dropped, or takes one character and stays. "*Voltage" thus
// drops characters of the text until "Voltage" is left. When the text ends before the pattern, the
// comparison with its terminating null fails, so nothing is read beyond the end.
bool matches(const char* pattern, const char* text) {
    if (*pattern == '\0') return *text == '\0';
    if (*pattern == '*') return matches(pattern + 1, text) || (*text != '\0' && matches(pattern, text + 1));
    return *pattern == *text && matches(pattern + 1, text + 1);
}

// For messages only: %g keeps six significant digits, so 1e9 is shown as 1e+09.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Gives false, with v untouched, for a type that has no number, such as a bool or a list.
bool numeric(const Tuple& t, std::size_t i, double& v) {
    const corvane::Symbol& name = t.field_name(i);
    switch (t.field_type(i)) {
        case Type::Int: v = t.get_int(name, 0); return true;
        case Type::Double: v = t.get_double(name, 0.0); return true;
        case Type::TimePeriod: {
            const corvane::TimePeriod p = t.get_time_period(name, corvane::TimePeriod());
            // Durations are compared in seconds: 3 s and 500000 us give 3.5.
            v = static_cast<double>(p.seconds()) + static_cast<double>(p.microseconds()) / 1e6;
            return true;
        }
        default: return false;
    }
}

// Takes the key up to its first dot, finds that field and recurses into it with the rest. Without
// a dot, substr(0, npos) is the whole key and the field itself is read. A missing field, or a step
// that is not a tuple, gives false.
bool value_at(const Tuple& t, const std::string& key, double& v) {
    const std::size_t dot = key.find('.');
    for (std::size_t i = 0; i < t.field_count(); ++i) {
        if (t.field_name(i).str() != key.substr(0, dot)) continue;
        if (dot == std::string::npos) return numeric(t, i, v);
        if (t.field_type(i) != Type::Tuple) return false;
        Tuple sub;
        t.get_tuple(t.field_name(i), sub);
        return value_at(sub, key.substr(dot + 1), v);
    }
    return false;
}

std::string join(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }

// Carries two paths: `key` starts empty and is matched against the tables, while `shown` starts
// with the caller's prefix and appears only in messages. With the prefix "configuration", the
// table sees "acq.frequency" and the message says "configuration.acq.frequency".
void walk(const Tuple& t, const std::string& section, const std::string& key, const std::string& shown) {
    for (std::size_t i = 0; i < t.field_count(); ++i) {
        const std::string name = t.field_name(i).str();
        const std::string here = join(key, name), shown_here = join(shown, name);
        if (t.field_type(i) == Type::Tuple) {
            Tuple sub;
            t.get_tuple(t.field_name(i), sub);
            walk(sub, section, here, shown_here);
            continue;
        }
        if (t.field_type(i) == Type::String) {
            corvane::AString text;
            t.get_astring(t.field_name(i), text);
            for (const Choice& c : kChoices) {
                if (section != c.section || here != c.key) continue;
                bool known = false;
                std::string all;
                // Runs to the end even after a match, so that `all` holds the full list for the
                // message.
                for (const char* const* v = c.values; *v; ++v) {
                    known = known || text.str() == *v;
                    all += std::string(all.empty() ? "" : ", ") + *v;
                }
                if (!known) throw SchemaError(shown_here, "\"" + text.str() + "\" is not one of " + all);
            }
            continue;
        }
        double v = 0.0;
        if (!numeric(t, i, v)) continue;
        const Range* range = nullptr;
        for (const Range& r : kRanges)
            if (section == r.section && matches(r.key, here.c_str())) {
                range = &r;
                break;
            }
        static const Range kDuration = {"", "", 0.0, 1e10, false, false};
        // Only a duration that matched no row gets this default, so acq.frequency keeps its own
        // minimum of 0.01 s. Other numbers without a row are accepted as they are.
        if (!range && t.field_type(i) == Type::TimePeriod) range = &kDuration;
        if (!range) continue;
        const bool above_min = range->min_open ? v > range->min : v >= range->min;
        const bool below_max = range->max_open ? v < range->max : v <= range->max;
        // Written as a negated "inside" test because both comparisons are false for NaN, which
        // therefore throws. Testing v < min || v > max would let NaN pass. At an open bound the
        // limit itself is refused: a conf of 1 gives "1 is out of its range (0.5, 1)".
        if (!(above_min && below_max))
            throw SchemaError(shown_here, number(v) + " is out of its range " + (range->min_open ? "(" : "[") +
                                              number(range->min) + ", " + number(range->max) +
                                              (range->max_open ? ")" : "]"));
    }
}

}  // namespace

void check_ranges(const Tuple& record, const std::string& section, const std::string& path) {
    // Runs before the pairs, so the values compared below are already within their own ranges. A
    // NaN has been refused by then; low > high would be false for it.
    walk(record, section, "", path);
    for (const Order& o : kOrders) {
        double low = 0.0, high = 0.0;
        if (section == o.section && value_at(record, o.low, low) && value_at(record, o.high, high) && low > high)
            throw SchemaError(join(path, o.low), number(low) + " is above " + o.high + ", " + number(high));
    }
}

}  // namespace zelsim
