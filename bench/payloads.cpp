// Builders of the benchmark's tuples, with fixed, varied values.
#include "payloads.h"

namespace bench {

using namespace corvane;

namespace {

// Fills tuples with the same values on every run, so equal arguments give equal content in
// whichever process builds them. Private builders make the shared parts, and the public ones nest
// these under the field names of a measure or a notification. The counts come from (k * 7919) %
// 100000, which varies them within 0 to 99999: channel 12 holds 95028, and channel 13 wraps from
// 102947 to 2947.
Array<int> counts(std::size_t channels) {
    Array<int> a;
    a.resize(channels);
    for (std::size_t k = 0; k < channels; ++k) a[k] = static_cast<int>((k * 7919) % 100000);
    return a;
}

Tuple information() {
    Tuple t;
    t.set_time_date("startDate", TimeDate(1700000000));
    t.set_time_period("duration", TimePeriod(31, 250000, false));
    t.set_time_period("liveTime", TimePeriod(30, 0, false));
    t.set_double("evChannel", 2.5);
    t.set_double("offset", -0.125);
    return t;
}

Tuple detection() {
    Tuple t;
    t.set_double("value", 0.0123);
    t.set_double("sigma", 0.0004);
    t.set_int("decision", 1);
    return t;
}

}  // namespace

Tuple measure(std::size_t channels) {
    Tuple t("com::sarvel::zel::MeasureDetail");
    t.set_array_int("spectrum", counts(channels));
    t.set_tuple("detectionResult", detection());
    t.set_tuple("spectrumInformation", information());
    return t;
}

Tuple spectrum_message(std::size_t channels) {
    Tuple t;
    t.set_astring("id", "ZEL_SPECTRUM");
    // Set without a value, the field yields a reference to the nested tuple, so the writes below
    // land inside t.
    Tuple& s = t.set_tuple("spectrum");
    s.set_tuple("information", information());
    s.set_array_int("data", counts(channels));
    return t;
}

Tuple status_message() {
    Tuple t;
    t.set_astring("id", "ZEL_STATUS");
    t.set_int("status", 3);
    Tuple& c = t.set_tuple("conditions");
    c.set_double("temperature", 36.5);
    c.set_double("acceleratingVoltage", 40.0);
    c.set_bool("readyForAcquisition", true);
    c.set_bool("acceptableTemperature", true);
    c.set_bool("acceptableAcceleratingVoltage", false);
    return t;
}

Tuple detection_message() {
    Tuple t;
    t.set_astring("id", "ZEL_DETECTION");
    t.set_tuple("detection", detection());
    return t;
}

Tuple message(const std::string& kind, std::size_t channels) {
    if (kind == "status") return status_message();
    if (kind == "detection") return detection_message();
    // Any other kind, an unknown one included, gets the spectrum message, the only one that uses
    // `channels`.
    return spectrum_message(channels);
}

List<Tuple> summaries(int count) {
    static const Symbol kId("id");
    List<Tuple> list;
    for (int i = 0; i < count; ++i) {
        Tuple& t = list.append();
        t.set_class_name("com::sarvel::zel::MeasureSummary");
        // Identifiers run upward from 100000, so a count of 10 ends at 100009; the remote
        // benchmark checks that last one.
        t.set_int(kId, 100000 + i);
    }
    return list;
}

}  // namespace bench
