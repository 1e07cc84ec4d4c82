// _mktime64 outside Windows: mktime, limited to the Windows runtime's range.
#include "zel_winrt.h"

#include <ctime>

namespace {
// 3000-12-31 23:59:59 UTC, the last second _mktime64 represents.
constexpr int64_t kLastSecond = 32535215999;
}  // namespace

extern "C" int64_t _mktime64(struct tm* tm) {
  if (tm == nullptr) return -1;
  // Work on a copy: a time out of range leaves the caller's fields as given.
  std::tm work = *tm;
  static_assert(sizeof(std::time_t) >= 8, "a 64-bit time_t is needed for years up to 3000");
  const std::time_t t = std::mktime(&work);
  // mktime's own failure (-1) lies before 1970 and is rejected with the rest.
  if (t < 0 || static_cast<int64_t>(t) > kLastSecond) return -1;
  *tm = work;
  return static_cast<int64_t>(t);
}
