// The tuples the simulator sends: the three notification messages, the
// measure detail and summary, and the spectrum information they share.
#pragma once

#include <cstdint>
#include <vector>

#include <corvane/corvane.h>

#include "detection.h"
#include "spectrum.h"

namespace zelsim {

struct Conditions {
    double temperature = 0.0;
    double voltage = 0.0;
    bool ready = false;
    bool temperature_ok = false;
    bool voltage_ok = false;
};

corvane::Tuple information(int64_t start_date, int64_t duration_us, double live_seconds, const Scale& scale);
corvane::Tuple detection_result(const Detection& d);

// "message" tuples of onMessage, by their "id".
corvane::Tuple status_message(int32_t status, const Conditions& c);                            // ZEL_STATUS
corvane::Tuple spectrum_message(const corvane::Tuple& information, const std::vector<int32_t>& counts);  // ZEL_SPECTRUM
corvane::Tuple detection_message(const Detection& d);                                             // ZEL_DETECTION

corvane::Tuple summary_message(int32_t id);
corvane::Tuple detail_message(int32_t id, const std::vector<int32_t>& counts, const Detection& d,
                              const corvane::Tuple& information);

}  // namespace zelsim
