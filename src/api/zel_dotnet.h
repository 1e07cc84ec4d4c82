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

/* ---- interface records ---------------------------------------------------
 *
 * Layouts are those of a 32-bit process: natural alignment, doubles and
 * 64-bit integers on 8-byte boundaries, pointers 4 bytes, booleans one byte.
 * Gaps are never read or written by the library.
 *
 * Text fields (char*): on reading, the library sets a field to a fresh
 * CoTaskMemAlloc block holding the server's text, for the caller to free;
 * an empty text from the server leaves the field as it was. On writing, a
 * field's text is copied (a null pointer sends an empty text, except where a
 * list ends at a null pointer).
 * Dates are signed epoch seconds (local-time conversion; -1 when the date
 * cannot be represented); durations are signed microseconds. */

enum {
    ZEL_VERSION_CAPACITY = 5,       /* InstrumentCharacteristicsRecord.versions */
    ZEL_PROPERTY_CAPACITY = 50,     /* MeasureCustomDataRecord.properties */
    ZEL_SPECTRUM_CHANNELS = 8192    /* MeasureDetailRecord.spectrum */
};

/* 16 bytes: a decay rate and the date it refers to. */
typedef struct SourceActivityRecord {
    double sourceDecayRate;
    int64_t sourceActivityDate; /* epoch seconds */
} SourceActivityRecord;

/* 8 bytes: one component's version. On writing, a null componentName ends
 * the list of versions. */
typedef struct VersionRecord {
    char* componentName;
    char* version;
} VersionRecord;

/* 128 bytes (4-byte gap at offset 12). */
typedef struct InstrumentCharacteristicsRecord {
    char* dppSerialNumber;
    char* serialNumber;
    char* sourceSupplier;
    double sourceNominalDecayRate;
    SourceActivityRecord sourceInitialActivity;
    double resolution;
    double angle;
    double minDetectorTemperature;
    double maxDetectorTemperature;
    double minAcceleratingVoltage;
    double maxAcceleratingVoltage;
    VersionRecord versions[ZEL_VERSION_CAPACITY]; /* used entries first */
} InstrumentCharacteristicsRecord;

/* 4 bytes: one property name of a measure. On writing, a null name ends the
 * list of properties. */
typedef struct PropertyRecord {
    char* name;
} PropertyRecord;

/* 204 bytes: the custom data of a measure to start. */
typedef struct MeasureCustomDataRecord {
    int32_t sampleType;
    PropertyRecord properties[ZEL_PROPERTY_CAPACITY]; /* used entries first */
} MeasureCustomDataRecord;

/* 4 bytes: a measure's identifier. getLastMeasures fills an array of these. */
typedef struct MeasureSummaryRecord {
    int32_t id;
} MeasureSummaryRecord;

/* 40 bytes: when and how long a spectrum was acquired, and its energy scale. */
typedef struct SpectrumInformationRecord {
    int64_t startDate; /* epoch seconds */
    int64_t duration;  /* microseconds */
    int64_t liveTime;  /* microseconds */
    double evChannel;  /* electronvolts per channel */
    double offset;
} SpectrumInformationRecord;

/* 24 bytes (4-byte gap at offset 20). */
typedef struct DetectionResultRecord {
    double value;
    double sigma;
    int32_t decision;
} DetectionResultRecord;

/* 32832 bytes: one whole measure. Channels the server does not send keep
 * what they held; counts beyond the last channel are dropped. */
typedef struct MeasureDetailRecord {
    int32_t spectrum[ZEL_SPECTRUM_CHANNELS];
    DetectionResultRecord detectionResult;         /* at byte 32768 */
    SpectrumInformationRecord spectrumInformation; /* at byte 32792 */
} MeasureDetailRecord;

/* Declared only: its exports are not part of this release. */
typedef struct InstrumentConfigurationRecord InstrumentConfigurationRecord;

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

/* ---- instrument characteristics and measure start ---------------------
 * These answer 0 whatever the server answers, and 2 on a middleware failure
 * or a null record pointer (nothing is then sent or written). */

/* Fills *characteristics. Numbers are always written (0.0 when the server
 * has none); texts and versions only where the server has them. */
ZEL_API int32_t ZEL_CALL zel_get_characteristics(InstrumentCharacteristicsRecord* characteristics);
/* Sends the whole record as the server's new characteristics. */
ZEL_API int32_t ZEL_CALL zel_set_characteristics(InstrumentCharacteristicsRecord characteristics);
/* Starts a measure. Only the lowest byte of autoStop's argument slot is read
 * (non-zero: true). */
ZEL_API int32_t ZEL_CALL zel_start_measure(MeasureCustomDataRecord customData, bool autoStop);

/* ---- configuration (not exported by this release) ---------------------- */

ZEL_API int32_t ZEL_CALL zel_get_configuration(InstrumentConfigurationRecord* configuration);
ZEL_API int32_t ZEL_CALL zel_set_configuration(InstrumentConfigurationRecord configuration);

/* ---- measures -------------------------------------------------------------
 * true when the server's status is exactly 1; false for any other status,
 * on a middleware failure, and for a null pointer (nothing is then asked or
 * written). */

/* The last measure's identifier (0 when the server gives none). */
ZEL_API bool ZEL_CALL zel_get_lastMeasure(MeasureSummaryRecord* measure);
/* Writes the identifiers of the server's last measures, in the server's
 * order, into ids[0] to ids[count - 1] at most; entries after the last one
 * sent keep what they held. count <= 0 writes nothing. */
ZEL_API bool ZEL_CALL getLastMeasures(int32_t count, MeasureSummaryRecord* ids);
/* Fills *measure with the measure of that identifier. */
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
