// Calendar arithmetic on the proleptic Gregorian calendar in UTC, without
// the C library's time zone (the same on every platform and in any TZ).
#include "times.h"

#include <cmath>
#include <cstdio>

namespace zelctl {
namespace {

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days before the month, from March: April gives (153 * 1 + 2) / 5 = 31. For 1970-01-01 doy is
    // 306 and the result is 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Division truncates towards zero, so negative days are shifted first to land in the era
    // below.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// Rounds down for negative times too: -1 second is day -1, which leaves iso_utc 86399 seconds,
// 23:59:59 on 1969-12-31.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::string iso_utc(int64_t t) {
    const int64_t days = floor_div(t, 86400);
    const int64_t secs = t - days * 86400;
    int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    char out[48];
    std::snprintf(out, sizeof out, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                  static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    return out;
}

std::optional<int64_t> parse_iso_utc(const std::string& text) {
    int y, mo, d, h, mi, s, used = 0;
    // %2d also takes a single digit, so the length of 20 enforces the padding, and used rules out
    // trailing text.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 ||
        used != static_cast<int>(text.size()) || text.size() != 20)
        return std::nullopt;
    // Second 60 is let through and counts as the first second of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0)
        return std::nullopt;
    // A day the month lacks comes back as another date: 29 February 2023 returns as 1 March and is
    // refused.
    int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    int64_t yy;
    unsigned mm, dd;
    civil_from_days(days, yy, mm, dd);
    if (mm != static_cast<unsigned>(mo) || dd != static_cast<unsigned>(d)) return std::nullopt;  // 31 April
    return days * 86400 + h * 3600 + mi * 60 + s;
}

double seconds_of(int64_t microseconds) { return static_cast<double>(microseconds) / 1e6; }

std::optional<int64_t> microseconds_of(double seconds) {
    const double us = std::round(seconds * 1e6);
    // The bounds lie just inside the int64_t range, about 9.22e18, since casting a double beyond
    // it is undefined.
    if (!std::isfinite(us) || us < -9.2e18 || us > 9.2e18) return std::nullopt;
    return static_cast<int64_t>(us);
}

}  // namespace zelctl
