/* zel-dotnet: the client library of the analyser's measurement server.
 *
 * Plain C interface, valid C and C++, written for callers that use platform
 * invoke. Every export uses the caller-cleans-up convention (cdecl) and is
 * exported under its undecorated name. Results are either a one-byte boolean
 * (true 1, false 0) or a signed 32-bit integer; an export that fails inside
 * the middleware answers false or 2. Nothing is ever thrown across this
 * interface.
 *
 * From .NET, declare each import with CallingConvention.Cdecl and each
 * boolean result with [return: MarshalAs(UnmanagedType.I1)]: the result is
 * one byte, not a 4-byte Win32 BOOL.
 *
 * Call the exports from one thread at a time: the library takes no locks.
 * Texts handed to the caller (record fields filled by the library) come
 * from CoTaskMemAlloc and belong to the caller, who frees them with
 * CoTaskMemFree. Texts given by the caller are copied and never kept.
 */
#ifndef ZEL_DOTNET_H
#define ZEL_DOTNET_H

#include <stdint.h>
#ifndef __cplusplus
#  include <stdbool.h>
#endif

#if defined(_WIN32)
#  if defined(ZEL_DOTNET_BUILDING)
#    define ZEL_API __declspec(dllexport)
#  elif defined(ZEL_DOTNET_STATIC)
#    define ZEL_API
#  else
#    define ZEL_API __declspec(dllimport)
#  endif
#  if defined(_M_IX86) || defined(__i386__)
#    define ZEL_CALL __cdecl
#  else
#    define ZEL_CALL
#  endif
#else
#  define ZEL_API __attribute__((visibility("default")))
#  define ZEL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Interface records. Their layouts are those of a 32-bit process (doubles
 * and 64-bit integers 8-aligned); the records whose exports are not part of
 * this release are declared only. */
typedef struct InstrumentCharacteristicsRecord InstrumentCharacteristicsRecord;
typedef struct MeasureCustomDataRecord MeasureCustomDataRecord;
typedef struct InstrumentConfigurationRecord InstrumentConfigurationRecord;
typedef struct MeasureSummaryRecord MeasureSummaryRecord;
typedef struct MeasureDetailRecord MeasureDetailRecord;

/* A notification callback: receives the address of a record that lives
 * only while the callback runs. */
typedef void(ZEL_CALL* zel_notification_callback)(void* record);

/* ---- connection -------------------------------------------------------- */

/* Binds the server "zel_server" at host:port (both texts used unchanged).
 * 0: bound to that server. -1: it could not be bound, or host or port is
 * null; an earlier binding then stays in use. 2: middleware failure. */
ZEL_API int32_t ZEL_CALL zel_connect(const char* host, const char* port);
/* Drops the binding (a registered observer stays). 0, or 2. */
ZEL_API int32_t ZEL_CALL zel_disconnect(void);

/* ---- control ------------------------------------------------------------
 * Without a bound server these answer as for a middleware failure. */

/* 0 whatever the server answers; 2 on failure. */
ZEL_API int32_t ZEL_CALL zel_startCalibration(void);
/* true whatever the server answers; false on failure. */
ZEL_API bool ZEL_CALL zel_abort(void);
/* The server's status unchanged (negative: refused); 2 on failure. */
ZEL_API int32_t ZEL_CALL startAccuracyCheck(void);
/* 1 accepted, 0 refused by the server, 2 on failure. */
ZEL_API int32_t ZEL_CALL zel_acquisition_byCount(int32_t counts);
/* duration in microseconds. 1 accepted, 0 refused, 2 on failure. */
ZEL_API int32_t ZEL_CALL zel_acquisition_byDuration(int64_t duration);
/* 0 whatever the server answers; 2 on failure. */
ZEL_API int32_t ZEL_CALL zel_request_stop_measure(void);
/* true whatever the server answers; false on failure. */
ZEL_API bool ZEL_CALL zel_reset_configuration(void);
/* true whatever the server answers; false on failure. */
ZEL_API bool ZEL_CALL zel_set_logLevel(int32_t component, int32_t level);

/* ---- records (not exported by this release) ---------------------------- */

ZEL_API int32_t ZEL_CALL zel_get_characteristics(InstrumentCharacteristicsRecord* characteristics);
ZEL_API int32_t ZEL_CALL zel_set_characteristics(InstrumentCharacteristicsRecord characteristics);
ZEL_API int32_t ZEL_CALL zel_start_measure(MeasureCustomDataRecord customData, bool autoStop);
ZEL_API int32_t ZEL_CALL zel_get_configuration(InstrumentConfigurationRecord* configuration);
ZEL_API int32_t ZEL_CALL zel_set_configuration(InstrumentConfigurationRecord configuration);
ZEL_API bool ZEL_CALL zel_get_lastMeasure(MeasureSummaryRecord* measure);
ZEL_API bool ZEL_CALL getLastMeasures(int32_t count, MeasureSummaryRecord* ids);
ZEL_API bool ZEL_CALL zel_get_measure(int32_t id, MeasureDetailRecord* measure);

/* ---- notifications (not exported by this release) ---------------------- */

ZEL_API int32_t ZEL_CALL zel_registerObserver(const char* host, const char* port,
                                              zel_notification_callback status,
                                              zel_notification_callback spectrum,
                                              zel_notification_callback detection);
ZEL_API int32_t ZEL_CALL zel_unregisterObserver(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_DOTNET_H */
