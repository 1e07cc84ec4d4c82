// One stored measure as zelctl renders it: the counts of the channels the
// server sent, the spectrum information and the detection result; and
// its renderings (JSON, CSV, SVG plot).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record_json.h"
#include "zel_dotnet.h"

namespace zelctl {

struct Measure {
    int32_t id = 0;
    std::vector<int32_t> counts;  // channel 0 first
    SpectrumInformationRecord information{};
    DetectionResultRecord detection{};
};

// A measure from the record zel_get_measure filled. The record's channels
// were preset to kUnsentChannel, so those the server sent can be told
// from those it did not.
constexpr int32_t kUnsentChannel = -1;
void preset_channels(MeasureDetailRecord& record);
Measure measure_from(int32_t id, const MeasureDetailRecord& record);

// The energy of a channel, in keV, from the spectrum's energy scale
// (electronvolts per channel and an offset in electronvolts).
double energy_kev(const SpectrumInformationRecord& information, double channel);

int64_t total_counts(const std::vector<int32_t>& counts);

// The lead lines marked on every plot.
struct EmissionLine {
    const char* id;     // "Pb-La"
    const char* label;  // "Pb Lα"
    double kev;
};
extern const EmissionLine kLeadLines[3];

// "1.234 ± 0.056 mg/cm², decision 1 (positive)"
std::string detection_text(const DetectionResultRecord& detection);

json measure_json(const Measure& measure, bool with_spectrum);
std::string spectrum_csv(const Measure& measure);
std::string spectrum_svg(const Measure& measure, bool log_counts);

}  // namespace zelctl
