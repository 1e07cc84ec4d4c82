// The exported functions: thin shells over the subsystems, each run inside
// the export skeleton (first-call start-up, nothing thrown past here).
#include "api/zel_dotnet.h"

#include "core/connection.h"
#include "core/control.h"
#include "core/export_guard.h"

using namespace zel_dotnet::core;

extern "C" {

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

}  // extern "C"
