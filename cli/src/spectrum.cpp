// The measure's data, its JSON and CSV forms, and the detection text.
#include "spectrum.h"

#include <algorithm>
#include <cstdio>

#include "decisions.h"
#include "times.h"

namespace zelctl {

const EmissionLine kLines[kLineCount] = {
    {"Ti-Ka", "Ti K\xce\xb1", 4.511},   {"Zn-Ka", "Zn K\xce\xb1", 8.639},
    {"Pb-La", "Pb L\xce\xb1", 10.551},  {"Pb-Lb", "Pb L\xce\xb2", 12.614},
    {"Ba-Ka", "Ba K\xce\xb1", 32.194},  {"W-Ka", "W K\xce\xb1", 59.318},
    {"Pb-Ka2", "Pb K\xce\xb1\xe2\x82\x82", 72.805}, {"Pb-Ka1", "Pb K\xce\xb1\xe2\x82\x81", 74.969},
};

void preset_channels(MeasureDetailRecord& record) {
    std::fill(std::begin(record.spectrum), std::end(record.spectrum), kUnsentChannel);
}

Measure measure_from(int32_t id, const MeasureDetailRecord& record) {
    Measure m;
    m.id = id;
    std::size_t n = ZEL_SPECTRUM_CHANNELS;
    while (n > 0 && record.spectrum[n - 1] == kUnsentChannel) --n;
    m.counts.assign(record.spectrum, record.spectrum + n);
    m.information = record.spectrumInformation;
    m.detection = record.detectionResult;
    return m;
}

double energy_kev(const SpectrumInformationRecord& information, double channel) {
    return (information.offset + information.evChannel * channel) / 1000.0;
}

int64_t total_counts(const std::vector<int32_t>& counts) {
    int64_t sum = 0;
    for (int32_t c : counts) sum += c > 0 ? c : 0;
    return sum;
}

std::string detection_text(const DetectionResultRecord& d) {
    char text[160];
    std::snprintf(text, sizeof text, "%.3f \xc2\xb1 %.3f mg/cm\xc2\xb2, decision %d (%s)", d.value, d.sigma,
                  static_cast<int>(d.decision), decision_name(d.decision));
    return text;
}

json measure_json(const Measure& m, bool with_spectrum) {
    json out;
    out["id"] = m.id;
    out["detectionResult"] = {{"value", m.detection.value},
                              {"sigma", m.detection.sigma},
                              {"decision", m.detection.decision},
                              {"decisionName", decision_name(m.detection.decision)}};
    out["spectrumInformation"] = {{"startDate", iso_utc(m.information.startDate)},
                                  {"duration", seconds_of(m.information.duration)},
                                  {"liveTime", seconds_of(m.information.liveTime)},
                                  {"evChannel", m.information.evChannel},
                                  {"offset", m.information.offset}};
    out["channels"] = m.counts.size();  // as the server sent them
    out["totalCounts"] = total_counts(m.counts);
    if (with_spectrum) out["spectrum"] = m.counts;
    return out;
}

}  // namespace zelctl
