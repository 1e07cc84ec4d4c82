// The exports that drive the server without a record. Each calls one
// server operation through the proxy with the server reference as it is.
#pragma once

#include <cstdint>

namespace zel_dotnet {
namespace core {

int32_t start_calibration();                  // 0 whatever the status
bool abort_measure();                         // true whatever the status
int32_t start_accuracy_check();               // the status unchanged
int32_t acquisition_by_count(int32_t counts);  // 1: status >= 0, else 0
int32_t acquisition_by_duration(int64_t microseconds);  // 1: status >= 0, else 0
int32_t request_stop_measure();               // 0 whatever the status
bool reset_configuration();                   // true whatever the status
bool set_log_level(int32_t component, int32_t level);  // true whatever the status

}  // namespace core
}  // namespace zel_dotnet
