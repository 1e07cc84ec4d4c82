#include "core/control.h"

#include "core/client_state.h"
#include "core/durations.h"
#include "core/server_proxy.h"

namespace zel_dotnet {
namespace core {

namespace {
const mw::AutoRefBase& server() { return client_state().server; }
int32_t accepted(int32_t status) { return status >= 0 ? 1 : 0; }
}  // namespace

int32_t start_calibration() {
    proxy::startCalibration(server());
    return 0;
}

bool abort_measure() {
    proxy::abort(server());
    return true;
}

int32_t start_accuracy_check() { return proxy::startAccuracyCheck(server()); }

int32_t acquisition_by_count(int32_t counts) {
    return accepted(proxy::startSpectrumAcquisitionByCounts(server(), counts));
}

int32_t acquisition_by_duration(int64_t microseconds) {
    const mw::TimePeriod duration = to_time_period(microseconds);
    return accepted(proxy::startSpectrumAcquisitionByDuration(server(), duration));
}

int32_t request_stop_measure() {
    proxy::requestStopMeasure(server());
    return 0;
}

bool reset_configuration() {
    proxy::resetZELConfiguration(server());
    return true;
}

bool set_log_level(int32_t component, int32_t level) {
    proxy::setLogLevel(server(), component, level);
    return true;
}

}  // namespace core
}  // namespace zel_dotnet
