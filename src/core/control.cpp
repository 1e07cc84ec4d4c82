/*
 * Forwards each command to one proxy operation on the shared server reference, then turns the
 * returned status into the export's result. Some results depend only on the sign of the status,
 * while the accuracy check passes it on whole.
 */
#include "core/control.h"

#include "core/client_state.h"
#include "core/durations.h"
#include "core/server_proxy.h"

namespace zel_dotnet {
namespace core {

namespace {
const mw::AutoRefBase& server() { return client_state().server; }
// Zero counts as accepted: 0 and 5 give 1, -1 gives 0.
int32_t accepted(int32_t status) { return status >= 0 ? 1 : 0; }
}  // namespace

int32_t start_calibration() {
    return proxy::refused_or_zero(proxy::startCalibration(server()));
}

bool abort_measure() {
    // A negative status gives false.
    return proxy::abort(server()) >= 0;
}

int32_t start_accuracy_check() { return proxy::startAccuracyCheck(server()); }

int32_t acquisition_by_count(int32_t counts) {
    return accepted(proxy::startSpectrumAcquisitionByCounts(server(), counts));
}

int32_t acquisition_by_duration(int64_t microseconds) {
    // 2500000 is sent as 2 seconds and 500000 microseconds.
    const mw::TimePeriod duration = to_time_period(microseconds);
    return accepted(proxy::startSpectrumAcquisitionByDuration(server(), duration));
}

int32_t request_stop_measure() {
    return proxy::refused_or_zero(proxy::requestStopMeasure(server()));
}

bool reset_configuration() {
    return proxy::resetZELConfiguration(server()) >= 0;
}

bool set_log_level(int32_t component, int32_t level) {
    // Here too a negative status gives false.
    return proxy::setLogLevel(server(), component, level) >= 0;
}

}  // namespace core
}  // namespace zel_dotnet
