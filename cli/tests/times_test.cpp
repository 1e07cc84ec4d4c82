// Dates as ISO 8601 UTC and durations as seconds, both ways.
#include <gtest/gtest.h>

#include "record_json.h"
#include "times.h"

namespace zelctl {
namespace {

// Each row is read in both directions, so iso has to be the exact spelling iso_utc writes, not
// just one the parser takes.
struct DateCase {
    int64_t epoch;
    const char* iso;
};

TEST(Times, DatesBothWays) {
    const DateCase cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},   // what the library stores for an unrepresentable date
        {951782400, "2000-02-29T00:00:00Z"},
        {1709164800, "2024-02-29T00:00:00Z"},
        {1798761599, "2026-12-31T23:59:59Z"},
        {-86400 * 365, "1969-01-01T00:00:00Z"},
        {4102444800, "2100-01-01T00:00:00Z"},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(iso_utc(c.epoch), c.iso) << c.epoch;
        EXPECT_EQ(parse_iso_utc(c.iso), c.epoch) << c.iso;
    }
}

TEST(Times, MalformedDatesAreRefused) {
    // Each text strays from the one accepted form, for example by a day February lacks, a space
    // for the T, no Z, a trailing space or hour 24.
    for (const char* text : {"2026-02-30T00:00:00Z", "2026-01-01 00:00:00Z", "2026-01-01T00:00:00",
                             "2026-01-01T00:00:00Z ", "2026-13-01T00:00:00Z", "2026-01-01T24:00:00Z", "", "yesterday",
                             "2026-1-01T00:00:00Z"})
        EXPECT_FALSE(parse_iso_utc(text).has_value()) << text;
}

TEST(Times, DurationsSurviveJsonExactly) {
    // The largest value is 2147483647.999999 seconds; doubles there lie about 0.24 microseconds
    // apart, so rounding can still recover each microsecond.
    for (int64_t us : {int64_t(0), int64_t(1), int64_t(-1), int64_t(999999), int64_t(1500000), int64_t(-1500000),
                       int64_t(123456789012), int64_t(2147483647) * 1000000 + 999999}) {
        const json doc = json::parse(json(seconds_of(us)).dump());
        EXPECT_EQ(microseconds_of(doc.get<double>()), us) << us;
    }
    // 1e306 microseconds is far beyond int64_t, so the conversion has to refuse it before any
    // cast.
    EXPECT_FALSE(microseconds_of(1e300).has_value());
}

}  // namespace
}  // namespace zelctl
