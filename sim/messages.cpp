// Class names follow the server's record classes; the library reads the
// fields only, by name.
#include "messages.h"

#include <cmath>

using corvane::Array;
using corvane::TimeDate;
using corvane::TimePeriod;
using corvane::Tuple;

namespace zelsim {

namespace {

// Gives a tuple holding nothing but its class, the server's prefix plus `cls`: "Conditions"
// becomes com::sarvel::zel::Conditions. The builders below start from it and then set the fields.
Tuple make(const char* cls) { return Tuple((std::string("com::sarvel::zel::") + cls).c_str()); }

// Splits microseconds into whole seconds and the remainder: 2500000 gives 2 and 500000.
TimePeriod period(int64_t us) { return TimePeriod(us / 1000000, us % 1000000, false); }

// The position in the array is the channel number, so the counts go over in order and with none
// left out, zeros included.
Array<int> channels(const std::vector<int32_t>& counts) {
    Array<int> a;
    a.assign(counts.data(), counts.size());
    return a;
}

}  // namespace

// The units differ: `duration_us` is in microseconds, `live_seconds` in seconds. Both end up as
// time periods.
Tuple information(int64_t start_date, int64_t duration_us, double live_seconds, const Scale& scale) {
    Tuple t = make("SpectrumInformation");
    t.set_time_date("startDate", TimeDate(start_date));
    t.set_time_period("duration", period(duration_us));
    // Rounded rather than cut off, since the product may land just below a whole microsecond:
    // 2.0000007 s gives 2000001.
    t.set_time_period("liveTime", period(static_cast<int64_t>(std::llround(live_seconds * 1e6))));
    t.set_double("evChannel", scale.ev_per_channel);
    t.set_double("offset", scale.offset_ev);
    return t;
}

Tuple detection_result(const Detection& d) {
    Tuple t = make("DetectionResult");
    t.set_double("value", d.value);
    t.set_double("sigma", d.sigma);
    t.set_int("decision", d.decision);
    return t;
}

// The inner tuple is filled before it is set into the outer one, so the result does not depend on
// whether set_tuple copies.
Tuple status_message(int32_t status, const Conditions& c) {
    Tuple conditions = make("Conditions");
    conditions.set_double("temperature", c.temperature);
    conditions.set_double("acceleratingVoltage", c.voltage);
    conditions.set_bool("readyForAcquisition", c.ready);
    conditions.set_bool("acceptableTemperature", c.temperature_ok);
    conditions.set_bool("acceptableAcceleratingVoltage", c.voltage_ok);
    Tuple t = make("StatusNotification");
    t.set_astring("id", "ZEL_STATUS");
    t.set_int("status", status);
    t.set_tuple("conditions", conditions);
    return t;
}

// The counts go under "data" beside their information, one level down in "spectrum".
Tuple spectrum_message(const Tuple& information, const std::vector<int32_t>& counts) {
    Tuple spectrum = make("Spectrum");
    spectrum.set_tuple("information", information);
    spectrum.set_array_int("data", channels(counts));
    Tuple t = make("SpectrumNotification");
    t.set_astring("id", "ZEL_SPECTRUM");
    t.set_tuple("spectrum", spectrum);
    return t;
}

Tuple detection_message(const Detection& d) {
    Tuple t = make("DetectionNotification");
    t.set_astring("id", "ZEL_DETECTION");
    t.set_tuple("detection", detection_result(d));
    return t;
}

Tuple summary_message(int32_t id) {
    Tuple t = make("MeasureSummary");
    t.set_int("id", id);
    return t;
}

// Unlike in spectrum_message, "spectrum" is the bare array of counts here and the information
// stands beside it at the top level.
Tuple detail_message(int32_t id, const std::vector<int32_t>& counts, const Detection& d, const Tuple& information) {
    Tuple t = make("MeasureDetail");
    t.set_int("id", id);
    t.set_array_int("spectrum", channels(counts));
    t.set_tuple("detectionResult", detection_result(d));
    t.set_tuple("spectrumInformation", information);
    return t;
}

}  // namespace zelsim
