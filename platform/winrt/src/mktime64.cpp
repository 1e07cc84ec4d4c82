// _mktime64 outside Windows: local broken-down time to epoch seconds,
// limited to the Windows runtime's range.
//
// The C library's mktime looks at the time-zone file again on every call (a
// file-system stat per date). This conversion inverts localtime_r instead,
// which uses the zone as last loaded (tzset loads it again). It follows
// mktime step by step, so that the results are the same, the
// daylight-saving edges included, with one exception: a time inside a
// spring-forward gap with tm_isdst -1 settles on the summer side here,
// where the C library's mktime may give the winter side:
//  - the fields are normalised first (months into years, seconds outside
//    0..59 added at the end);
//  - the guess starts from the offset the previous conversion found, and is
//    improved by the difference between the wanted wall-clock time and the
//    one it gives; a guess that swings between two times has hit a
//    spring-forward gap and settles on the summer side without a flag,
//    else on the side the flag does not name;
//  - a caller's daylight-saving flag that disagrees with the time found
//    takes the offset of the nearest time that agrees with it.
#include "zel_winrt.h"

#include <atomic>
#include <cstdint>
#include <ctime>

namespace {

// 3000-12-31 23:59:59 UTC, the last second _mktime64 represents.
constexpr int64_t kLastSecond = 32535215999;

static_assert(sizeof(std::time_t) >= 8, "a 64-bit time_t is needed for years up to 3000");

// The offset (result minus wall-clock seconds) of the previous conversion,
// the first guess of the next one.
std::atomic<int64_t> g_last_offset{0};

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to 1 January of `year` (proleptic Gregorian).
int64_t days_to_year(int64_t year) {
    const int64_t y = year - 1;
    return 365 * (year - 1970) + (floor_div(y, 4) - 492) - (floor_div(y, 100) - 19) + (floor_div(y, 400) - 4);
}

bool leap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Wall-clock seconds since 1970 of a year (since 1900), day of the year
// (0-based, any value) and time of day.
int64_t wall(int64_t year, int64_t yday, int64_t hour, int64_t min, int64_t sec) {
    return ((days_to_year(year + 1900) + yday) * 24 + hour) * 3600 + min * 60 + sec;
}

int64_t wall_of(const std::tm& tm) { return wall(tm.tm_year, tm.tm_yday, tm.tm_hour, tm.tm_min, tm.tm_sec); }

bool to_local(int64_t t, std::tm& out) {
    const std::time_t tt = static_cast<std::time_t>(t);
    return localtime_r(&tt, &out) != nullptr;
}

// Both flags given and one says summer time where the other does not.
bool isdst_differ(int a, int b) { return (!a != !b) && a >= 0 && b >= 0; }

// mktime's search, on localtime_r. False where mktime fails.
bool from_local(std::tm& tm, int64_t& result) {
    const int isdst = tm.tm_isdst;
    const int64_t mon = tm.tm_mon;
    const int64_t mon_years = floor_div(mon, 12);
    const int64_t year = static_cast<int64_t>(tm.tm_year) + mon_years;
    const int64_t mon_in_year = mon - 12 * mon_years;
    static const int kMonthStart[2][12] = {
        {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
        {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
    };
    const int64_t yday = kMonthStart[leap(year + 1900) ? 1 : 0][mon_in_year] + static_cast<int64_t>(tm.tm_mday) - 1;
    // Seconds outside 0..59 are added after the search, as mktime does.
    const int64_t sec_requested = tm.tm_sec;
    const int64_t sec = sec_requested < 0 ? 0 : (sec_requested > 59 ? 59 : sec_requested);
    const int64_t wanted = wall(year, yday, tm.tm_hour, tm.tm_min, sec);

    const int64_t guessed_offset = g_last_offset.load(std::memory_order_relaxed);
    int64_t t0 = wanted + guessed_offset;
    int64_t t = t0, t1 = t0, t2 = t0;
    std::tm found{};
    int probes_left = 6;
    for (;;) {
        if (!to_local(t, found)) return false;
        const int64_t dt = wanted - wall_of(found);
        if (dt == 0) break;
        // Swinging between two times: a spring-forward gap. Keep this one
        // when its flag is the one to prefer: summer time when the caller
        // gave no flag, else the flag the caller did not give.
        if (t == t1 && t != t2 &&
            (found.tm_isdst < 0 ||
             (isdst < 0 ? found.tm_isdst != 0 : (isdst != 0) != (found.tm_isdst != 0))))
            goto offset_found;
        if (--probes_left == 0) return false;
        t1 = t2;
        t2 = t;
        t += dt;
    }

    if (isdst_differ(isdst, found.tm_isdst)) {
        // The flag disagrees: take the offset of the nearest time, probing
        // a week apart in both directions, whose flag agrees; else assume
        // a one-hour difference.
        const int dst_difference = (isdst == 0) - (found.tm_isdst == 0);
        constexpr int kStride = 601200;
        constexpr int kDeltaBound = 457243200 / 2 + kStride;
        for (int delta = kStride; delta < kDeltaBound; delta += kStride) {
            for (int direction = -1; direction <= 1; direction += 2) {
                const int64_t ot = t + static_cast<int64_t>(delta) * direction;
                std::tm otm{};
                if (!to_local(ot, otm)) return false;
                if (isdst_differ(isdst, otm.tm_isdst)) continue;
                const int64_t gt = ot + (wanted - wall_of(otm));
                if (to_local(gt, found)) {
                    t = gt;
                    goto offset_found;
                }
            }
        }
        t += 3600 * dst_difference;
        if (!to_local(t, found)) return false;
    }

offset_found:
    g_last_offset.store(guessed_offset + t - t0, std::memory_order_relaxed);
    if (sec_requested != found.tm_sec) {
        // The seconds as given, not as clamped; a leap second matched as
        // :60 counts as the next minute's first.
        int64_t adjustment = (sec == 0 && found.tm_sec == 60) ? 1 : 0;
        adjustment += sec_requested - sec;
        t += adjustment;
        if (!to_local(t, found)) return false;
    }
    tm = found;
    result = t;
    return true;
}

}  // namespace

extern "C" int64_t _mktime64(struct tm* tm) {
  if (tm == nullptr) return -1;
  // Work on a copy: a time out of range leaves the caller's fields as given.
  std::tm work = *tm;
  int64_t t = -1;
  // mktime's own failure lies before 1970 and is rejected with the rest.
  if (!from_local(work, t) || t < 0 || t > kLastSecond) return -1;
  *tm = work;
  return t;
}
