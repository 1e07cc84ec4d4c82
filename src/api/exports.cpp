// The exported functions: thin shells over the subsystems, each run inside
// the export skeleton (first-call start-up, nothing thrown past here).
#include "api/zel_dotnet.h"

#include <cstring>

#include "api/record_layout.h"
#include "core/connection.h"
#include "core/control.h"
#include "core/export_guard.h"
#include "configuration/configuration.h"
#include "instrument/characteristics.h"
#include "instrument/measure_start.h"
#include "measures/details.h"
#include "measures/summaries.h"
#include "notifications/registration.h"

using namespace zel_dotnet::core;

extern "C" {

// Gives C callers one flat entry point per operation and forwards each to the subsystem that does
// the work. The usual body is a lambda handed to guarded_int or guarded_bool, chosen by the
// export's return type, and arguments go through as they came. Two exports differ:
// zel_start_measure first reads its flag as a raw byte, and zel_registerObserver calls its
// subsystem without the common guard.
ZEL_API int32_t ZEL_CALL zel_connect(const char* host, const char* port) {
    return guarded_int([&] { return connect(host, port); });
}

ZEL_API int32_t ZEL_CALL zel_disconnect(void) {
    return guarded_int([] { return disconnect(); });
}

ZEL_API int32_t ZEL_CALL zel_startCalibration(void) {
    return guarded_int([] { return start_calibration(); });
}

ZEL_API bool ZEL_CALL zel_abort(void) {
    return guarded_bool([] { return abort_measure(); });
}

ZEL_API int32_t ZEL_CALL startAccuracyCheck(void) {
    return guarded_int([] { return start_accuracy_check(); });
}

ZEL_API int32_t ZEL_CALL zel_acquisition_byCount(int32_t counts) {
    return guarded_int([&] { return acquisition_by_count(counts); });
}

// The duration is passed on unconverted, as a 64-bit count.
ZEL_API int32_t ZEL_CALL zel_acquisition_byDuration(int64_t duration) {
    return guarded_int([&] { return acquisition_by_duration(duration); });
}

ZEL_API int32_t ZEL_CALL zel_request_stop_measure(void) {
    return guarded_int([] { return request_stop_measure(); });
}

ZEL_API bool ZEL_CALL zel_reset_configuration(void) {
    return guarded_bool([] { return reset_configuration(); });
}

ZEL_API bool ZEL_CALL zel_set_logLevel(int32_t component, int32_t level) {
    return guarded_bool([&] { return set_log_level(component, level); });
}

// The caller owns the record and the call fills it in place; the pointer is handed on without a
// test here.
ZEL_API int32_t ZEL_CALL zel_get_characteristics(InstrumentCharacteristicsRecord* characteristics) {
    return guarded_int([&] { return zel_dotnet::instrument::get_characteristics(characteristics); });
}

// The record comes by value, but that copies only the pointers to its texts. The caller must keep
// the texts alive until the call returns.
ZEL_API int32_t ZEL_CALL zel_set_characteristics(InstrumentCharacteristicsRecord characteristics) {
    return guarded_int([&] { return zel_dotnet::instrument::set_characteristics(characteristics); });
}

ZEL_API int32_t ZEL_CALL zel_start_measure(MeasureCustomDataRecord customData, bool autoStop) {
    // Only the lowest byte of the argument slot is the caller's: read it as
    // a byte, never as a bool the compiler may assume to be 0 or 1.
    unsigned char byte = 0;
    // Copying the byte avoids reading a bool that holds neither 0 nor 1. A byte of 2 counts as
    // true; a caller's 32-bit 0x100 has a lowest byte of 0 and counts as false.
    std::memcpy(&byte, &autoStop, 1);
    return guarded_int([&] { return zel_dotnet::instrument::start_measure(customData, byte != 0); });
}

ZEL_API bool ZEL_CALL zel_get_lastMeasure(MeasureSummaryRecord* measure) {
    return guarded_bool([&] { return zel_dotnet::measures::get_last_measure(measure); });
}

// Nothing here can tell how many records `ids` has room for, so `count` has to agree with the
// caller's buffer.
ZEL_API bool ZEL_CALL getLastMeasures(int32_t count, MeasureSummaryRecord* ids) {
    return guarded_bool([&] { return zel_dotnet::measures::get_last_measures(count, ids); });
}

ZEL_API bool ZEL_CALL zel_get_measure(int32_t id, MeasureDetailRecord* measure) {
    return guarded_bool([&] { return zel_dotnet::measures::get_measure(id, measure); });
}

ZEL_API int32_t ZEL_CALL zel_get_configuration(InstrumentConfigurationRecord* configuration) {
    return guarded_int([&] { return zel_dotnet::configuration::get_configuration(configuration); });
}

// By value like zel_set_characteristics, with the same rule for texts. To change one setting, fill
// the record with zel_get_configuration, alter the field and pass it back.
ZEL_API int32_t ZEL_CALL zel_set_configuration(InstrumentConfigurationRecord configuration) {
    return guarded_int([&] { return zel_dotnet::configuration::set_configuration(configuration); });
}

// Registration keeps its own guard: a failure undoes what the local
// registration had done (1), or leaves it in place once it is complete (2).
ZEL_API int32_t ZEL_CALL zel_registerObserver(const char* host, const char* port, zel_notification_callback status,
                                              zel_notification_callback spectrum,
                                              zel_notification_callback detection) {
    // The three callbacks share one type, so the compiler would not notice a swap: keep the order
    // status, spectrum, detection.
    return zel_dotnet::notifications::register_observer(host, port, status, spectrum, detection);
}

// Unlike registration, this has no partial steps to report from here, so the common guard serves.
ZEL_API int32_t ZEL_CALL zel_unregisterObserver(void) {
    return guarded_int([] { return zel_dotnet::notifications::unregister_observer(); });
}

}  // extern "C"
