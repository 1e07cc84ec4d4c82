// _mktime64: local broken-down time to epoch seconds, within the Windows
// runtime's range (1970-01-01 00:00:00 UTC .. 3000-12-31 23:59:59 UTC).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "zel_winrt.h"

#if defined(_WIN32)
#  include <windows.h>
#endif

namespace {

constexpr int64_t kLastSecond = 32535215999;  // 3000-12-31 23:59:59 UTC

// Central European time: UTC+1, UTC+2 in summer. On Linux it is given in
// TZ. The Windows runtime's TZ syntax carries no daylight saving rules, so
// the Windows build clears TZ and uses the system zone, which the test's
// ctest entry sets (Wine takes it from the host's TZ).
const char* const kUtc = "UTC0";
#if defined(_WIN32)
const char* const kCentralEurope = nullptr;
#else
const char* const kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
#endif

// Wine's runtime rejects every local date in 3001, even one whose UTC time
// is still within range.
bool UnderWine() {
#if defined(_WIN32)
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

void SetZone(const char* zone) {
#if defined(_WIN32)
  _putenv_s("TZ", zone == nullptr ? "" : zone);
  _tzset();
#else
  if (zone == nullptr) {
    unsetenv("TZ");
  } else {
    setenv("TZ", zone, 1);
  }
  tzset();
#endif
}

std::tm LocalTm(int year, int month, int day, int hour, int minute, int second, int isdst = -1) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = isdst;
  return tm;
}

bool ToLocal(int64_t t, std::tm* out) {
#if defined(_WIN32)
  const __time64_t value = t;
  return _localtime64_s(out, &value) == 0;
#else
  const std::time_t value = static_cast<std::time_t>(t);
  return localtime_r(&value, out) != nullptr;
#endif
}

std::string Show(const std::tm& tm) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d isdst=%d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_isdst);
  return text;
}

// Sets TZ for one test and puts the previous value back afterwards.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_zone_ = old != nullptr;
    if (had_zone_) old_zone_ = old;
  }
  void TearDown() override { SetZone(had_zone_ ? old_zone_.c_str() : nullptr); }

  // Uses Central European time, or reports why it cannot be used. Judged
  // by the runtime's zone variables, not by _mktime64 itself.
  ::testing::AssertionResult UseCentralEurope() {
    SetZone(kCentralEurope);
#if defined(_WIN32)
    const long west_of_utc = _timezone;
    const int has_dst = _daylight;
#else
    const long west_of_utc = timezone;
    const int has_dst = daylight;
#endif
    if (west_of_utc != -3600 || has_dst == 0) {
      return ::testing::AssertionFailure() << "no Central European time zone: " << west_of_utc
                                           << " s west of UTC, daylight saving " << has_dst;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  bool had_zone_ = false;
  std::string old_zone_;
};

// The Windows build depends on the system zone that its runner sets, and
// skips when run without it; on Linux TZ is always ours to set.
#if defined(_WIN32)
#  define ZEL_USE_CENTRAL_EUROPE()                                  \
    do {                                                            \
      if (auto ok = UseCentralEurope(); !ok) GTEST_SKIP() << ok.message(); \
    } while (0)
#else
#  define ZEL_USE_CENTRAL_EUROPE() ASSERT_TRUE(UseCentralEurope())
#endif

struct EdgeCase {
  const char* what;
  std::tm local;
  int64_t expected;
  bool local_year_3001 = false;
};

class MkTime64Range : public ZoneTest {};

TEST_F(MkTime64Range, EdgesInUtc) {
  SetZone(kUtc);
  const EdgeCase cases[] = {
      {"first second", LocalTm(1970, 1, 1, 0, 0, 0), 0},
      {"a day later", LocalTm(1970, 1, 2, 0, 0, 0), 86400},
      {"Y2K", LocalTm(2000, 1, 1, 0, 0, 0), 946684800},
      {"past 2038", LocalTm(2038, 1, 19, 3, 14, 8), 2147483648},
      {"last second", LocalTm(3000, 12, 31, 23, 59, 59), kLastSecond},
      {"one second past the last", LocalTm(3001, 1, 1, 0, 0, 0), -1},
      {"far future", LocalTm(9999, 6, 1, 0, 0, 0), -1},
      {"one second before 1970", LocalTm(1969, 12, 31, 23, 59, 59), -1},
      {"1900", LocalTm(1900, 1, 1, 0, 0, 0), -1},
  };
  for (const auto& c : cases) {
    std::tm tm = c.local;
    EXPECT_EQ(_mktime64(&tm), c.expected) << c.what << ": " << Show(c.local);
  }
}

TEST_F(MkTime64Range, EdgesAreUtcNotLocal) {
  ZEL_USE_CENTRAL_EUROPE();
  const EdgeCase cases[] = {
      {"01:00 local is the first second", LocalTm(1970, 1, 1, 1, 0, 0), 0},
      {"00:59:59 local is still 1969 in UTC", LocalTm(1970, 1, 1, 0, 59, 59), -1},
      {"3001-01-01 00:59:59 local is the last second", LocalTm(3001, 1, 1, 0, 59, 59), kLastSecond, true},
      {"3001-01-01 01:00 local is past it", LocalTm(3001, 1, 1, 1, 0, 0), -1, true},
      {"3000-12-31 23:59:59 local is within", LocalTm(3000, 12, 31, 23, 59, 59), kLastSecond - 3600},
  };
  for (const auto& c : cases) {
    if (c.local_year_3001 && UnderWine()) continue;
    std::tm tm = c.local;
    EXPECT_EQ(_mktime64(&tm), c.expected) << c.what << ": " << Show(c.local);
  }
}

class MkTime64Local : public ZoneTest {};

TEST_F(MkTime64Local, RoundTripsThroughLocalTime) {
  ZEL_USE_CENTRAL_EUROPE();
  struct Case {
    const char* what;
    std::tm local;
    int64_t utc;
    int isdst;
  } const cases[] = {
      {"winter noon, UTC+1", LocalTm(2021, 1, 15, 12, 0, 0), 1610708400, 0},
      {"summer noon, UTC+2", LocalTm(2021, 7, 15, 12, 0, 0), 1626343200, 1},
      {"winter, leap day", LocalTm(2024, 2, 29, 23, 30, 15), 1709245815, 0},
      {"summer 2999", LocalTm(2999, 7, 1, 8, 0, 0), 32487804000, 1},
  };
  for (const auto& c : cases) {
    std::tm tm = c.local;
    const int64_t t = _mktime64(&tm);
    EXPECT_EQ(t, c.utc) << c.what;
    EXPECT_EQ(tm.tm_isdst, c.isdst) << c.what;
    std::tm back{};
    ASSERT_TRUE(ToLocal(t, &back)) << c.what;
    std::tm expected = c.local;
    expected.tm_isdst = c.isdst;
    EXPECT_EQ(Show(back), Show(expected)) << c.what;
  }
}

TEST_F(MkTime64Local, HonoursTheCallersDaylightSavingFlag) {
  ZEL_USE_CENTRAL_EUROPE();
  // A wall-clock time said to be in summer time is one hour earlier in UTC
  // than the same wall-clock time in standard time, whatever the season.
  for (const int month : {1, 7}) {
    std::tm standard = LocalTm(2021, month, 15, 12, 0, 0, 0);
    std::tm summer = LocalTm(2021, month, 15, 12, 0, 0, 1);
    const int64_t standard_t = _mktime64(&standard);
    const int64_t summer_t = _mktime64(&summer);
    ASSERT_NE(standard_t, -1) << "month " << month;
    EXPECT_EQ(standard_t - summer_t, 3600) << "month " << month;
  }
  // Normalised to the time actually in force: 12:00 "summer time" in
  // January is 11:00 standard time.
  std::tm january = LocalTm(2021, 1, 15, 12, 0, 0, 1);
  EXPECT_EQ(_mktime64(&january), 1610704800);
  EXPECT_EQ(Show(january), Show(LocalTm(2021, 1, 15, 11, 0, 0, 0)));
}

TEST_F(MkTime64Local, NormalisesFieldsOutOfRange) {
  SetZone(kUtc);
  struct Case {
    const char* what;
    std::tm given;
    std::tm normalised;
    int wday;  // 0 is Sunday
    int yday;  // 0 is 1 January
  } const cases[] = {
      {"month 13", LocalTm(2021, 13, 1, 0, 0, 0), LocalTm(2022, 1, 1, 0, 0, 0, 0), 6, 0},
      {"day 0", LocalTm(2021, 3, 0, 10, 0, 0), LocalTm(2021, 2, 28, 10, 0, 0, 0), 0, 58},
      {"30 February of a leap year", LocalTm(2024, 2, 30, 0, 0, 0), LocalTm(2024, 3, 1, 0, 0, 0, 0), 5, 60},
      {"second 60", LocalTm(2021, 12, 31, 23, 59, 60), LocalTm(2022, 1, 1, 0, 0, 0, 0), 6, 0},
      {"negative hour", LocalTm(2021, 1, 1, -1, 0, 0), LocalTm(2020, 12, 31, 23, 0, 0, 0), 4, 365},
      {"minute 1440", LocalTm(2021, 6, 1, 0, 1440, 0), LocalTm(2021, 6, 2, 0, 0, 0, 0), 3, 152},
  };
  for (const auto& c : cases) {
    std::tm tm = c.given;
    EXPECT_NE(_mktime64(&tm), -1) << c.what;
    EXPECT_EQ(Show(tm), Show(c.normalised)) << c.what;
    EXPECT_EQ(tm.tm_wday, c.wday) << c.what;
    EXPECT_EQ(tm.tm_yday, c.yday) << c.what;
  }
}

}  // namespace

namespace {

// Around the daylight-saving changes: the hour that does not exist in
// spring and the hour that comes twice in autumn, with the flags on which
// both runtimes agree. (A time in the gap without a flag, and seconds that
// carry over a change, each runtime settles its own way: on Linux they are
// compared with the C library below.)
TEST_F(MkTime64Local, DaylightSavingEdges) {
  ZEL_USE_CENTRAL_EUROPE();
  // Prime the guess of both conversions with a plain winter date.
  std::tm prime = LocalTm(2021, 1, 15, 12, 0, 0);
  ASSERT_EQ(_mktime64(&prime), 1610708400);
  struct Case {
    const char* what;
    std::tm local;
    int64_t utc;
    std::tm normalised;
  } const cases[] = {
      // 2021-03-28: 02:00 CET becomes 03:00 CEST (01:00 UTC).
      {"last second before the gap", LocalTm(2021, 3, 28, 1, 59, 59), 1616893199, LocalTm(2021, 3, 28, 1, 59, 59, 0)},
      {"first second after the gap", LocalTm(2021, 3, 28, 3, 0, 0), 1616893200, LocalTm(2021, 3, 28, 3, 0, 0, 1)},
      {"in the gap, standard time", LocalTm(2021, 3, 28, 2, 30, 0, 0), 1616895000, LocalTm(2021, 3, 28, 3, 30, 0, 1)},
      {"in the gap, summer time", LocalTm(2021, 3, 28, 2, 30, 0, 1), 1616891400, LocalTm(2021, 3, 28, 1, 30, 0, 0)},
      // 2021-10-31: 03:00 CEST becomes 02:00 CET (01:00 UTC).
      {"twice, summer time", LocalTm(2021, 10, 31, 2, 30, 0, 1), 1635640200, LocalTm(2021, 10, 31, 2, 30, 0, 1)},
      {"twice, standard time", LocalTm(2021, 10, 31, 2, 30, 0, 0), 1635643800, LocalTm(2021, 10, 31, 2, 30, 0, 0)},
      {"after the repeated hour", LocalTm(2021, 10, 31, 3, 0, 0), 1635645600, LocalTm(2021, 10, 31, 3, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    std::tm tm = c.local;
    EXPECT_EQ(_mktime64(&tm), c.utc) << c.what;
    EXPECT_EQ(Show(tm), Show(c.normalised)) << c.what;
  }
}

#if !defined(_WIN32)
// The C library's mktime is what the conversion stands in for: the same
// answers and normalised fields, across the changes of zones north and
// south of the equator and of one without daylight saving, for every flag.
TEST_F(ZoneTest, SameAsTheCLibraryAroundEveryChange) {
  const char* const zones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                               "AEST-10AEDT,M10.1.0,M4.1.0/3", "<+0530>-5:30", "UTC0"};
  const int days[][2] = {{1, 15}, {3, 14}, {3, 28}, {4, 4}, {7, 15}, {10, 3}, {10, 31}, {11, 7}};
  for (const char* zone : zones) {
    SetZone(zone);
    // Both start from the same guess.
    std::tm a = LocalTm(2021, 1, 15, 12, 0, 0), b = a;
    ASSERT_EQ(_mktime64(&a), static_cast<int64_t>(std::mktime(&b))) << zone;
    for (const auto& day : days) {
      for (int minutes = -60; minutes <= 300; minutes += 10) {
        for (const int isdst : {-1, 0, 1}) {
          for (const int seconds : {0, 59, 3600, -1}) {
            std::tm ours = LocalTm(2021, day[0], day[1], 0, minutes, seconds, isdst);
            std::tm theirs = ours;
            const std::tm given = ours;
            const int64_t t = _mktime64(&ours);
            const int64_t expected = static_cast<int64_t>(std::mktime(&theirs));
            ASSERT_EQ(t, expected) << zone << ": " << Show(given);
            ASSERT_EQ(Show(ours), Show(theirs)) << zone << ": " << Show(given);
            ASSERT_EQ(ours.tm_wday, theirs.tm_wday) << zone << ": " << Show(given);
            ASSERT_EQ(ours.tm_yday, theirs.tm_yday) << zone << ": " << Show(given);
          }
        }
      }
    }
  }
}
#endif

}  // namespace
