/* Windows runtime calls used by the library, on every platform.
 *
 * On Windows this is the real thing: the COM task allocator from <objbase.h>
 * (link ole32) and _mktime64 from the C runtime. Elsewhere the same three
 * functions are declared here and provided by the zel_winrt library:
 *
 *   CoTaskMemAlloc / CoTaskMemFree  on malloc and free, which is what .NET's
 *       Marshal.FreeCoTaskMem calls outside Windows, so a host can free a
 *       block the library handed it.
 *   _mktime64  mktime with the Windows runtime's range: from 1970-01-01
 *       00:00:00 UTC to 3000-12-31 23:59:59 UTC, -1 outside it.
 */
#ifndef ZEL_WINRT_H
#define ZEL_WINRT_H

#if defined(_WIN32)

#include <objbase.h>
#include <time.h>

#else

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A block of `size` bytes, suitably aligned for any type; a valid pointer
 * for size 0 as well; NULL when memory is exhausted. */
void* CoTaskMemAlloc(size_t size);

/* Frees a block from CoTaskMemAlloc (or malloc); NULL is ignored. */
void CoTaskMemFree(void* block);

/* Seconds since 1970-01-01 00:00:00 UTC of the local time in *tm, which is
 * normalised as mktime does (fields brought into range, tm_wday and tm_yday
 * set; tm_isdst > 0 means daylight saving time, 0 standard time, < 0 look
 * it up). Returns -1, leaving *tm unchanged, when tm is NULL or the time lies
 * outside 1970-01-01 00:00:00 UTC .. 3000-12-31 23:59:59 UTC. */
int64_t _mktime64(struct tm* tm);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */

#endif /* ZEL_WINRT_H */
