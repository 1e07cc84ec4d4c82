// The measure's data, its JSON and CSV forms, and the detection text.
#include "spectrum.h"

#include <algorithm>
#include <cstdio>

#include "decisions.h"
#include "times.h"

namespace zelctl {

// The lines an isotope-excited lead analyser shows: the fillers' and the
// substrates' K lines, lead's L and K lines, the tungsten shield's K lines,
// the Co-57 source's lines scattered back elastically, and the Compton
// peaks of its 122 and 136 keV lines at a backscatter angle of 130 degrees
// (broad: they spread over the angles the geometry takes in).
const EmissionLine kLines[kLineCount] = {
    {"Ca-Ka", "Ca K\xce\xb1", 3.690, false},   {"Ba-La", "Ba L\xce\xb1", 4.466, false},
    {"Ti-Ka", "Ti K\xce\xb1", 4.511},   {"Ti-Kb", "Ti K\xce\xb2", 4.932, false},
    {"Fe-Ka", "Fe K\xce\xb1", 6.400, false},   {"Zn-Ka", "Zn K\xce\xb1", 8.639},
    {"Pb-Ll", "Pb Ll", 9.185, false},          {"Zn-Kb", "Zn K\xce\xb2", 9.572, false},
    {"Pb-La", "Pb L\xce\xb1", 10.551},  {"Pb-Lb", "Pb L\xce\xb2", 12.614},
    {"Co-57-14", "Co-57 14.41", 14.413, false}, {"Pb-Lg", "Pb L\xce\xb3\xe2\x82\x81", 14.765, false},
    {"Ba-Ka", "Ba K\xce\xb1", 32.194},  {"Ba-Kb", "Ba K\xce\xb2", 36.378, false},
    {"W-Ka2", "W K\xce\xb1\xe2\x82\x82", 57.981, false}, {"W-Ka", "W K\xce\xb1\xe2\x82\x81", 59.318},
    {"W-Kb", "W K\xce\xb2", 67.244, false},
    {"Pb-Ka2", "Pb K\xce\xb1\xe2\x82\x82", 72.805}, {"Pb-Ka1", "Pb K\xce\xb1\xe2\x82\x81", 74.969},
    {"Pb-Kb", "Pb K\xce\xb2", 84.938, false},
    {"Compton-122", "Compton 122", 87.66}, {"Compton-136", "Compton 136", 94.85},
    {"Co-57-122", "Co-57 122", 122.061}, {"Co-57-136", "Co-57 136", 136.474},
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
