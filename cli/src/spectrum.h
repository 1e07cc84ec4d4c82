// One stored measure as zelctl renders it: the counts of the channels the
// server sent, the spectrum information and the detection result; and
// its renderings (JSON, CSV, SVG plot).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record_json.h"
#include "estimate.h"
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

// The lines marked on every plot: lead's, and those of the tungsten anode
// and the usual fillers that a paint's spectrum shows.
struct EmissionLine {
    const char* id;     // "Pb-La"
    const char* label;  // "Pb Lα"
    double kev;
    bool major = true;  // labelled on the plot; a minor line is a tick named by its tooltip
};
constexpr int kLineCount = 24;
extern const EmissionLine kLines[kLineCount];

// "1.234 ± 0.056 mg/cm², decision 1 (positive)"
std::string detection_text(const DetectionResultRecord& detection);

json measure_json(const Measure& measure, bool with_spectrum);
// CSV: a commented header (identifier, start, live and real time, energy
// scale), then channel, energy in keV and counts, one row a channel.
std::string spectrum_csv(const Measure& measure);
// EMSA/MAS spectral data text.
std::string spectrum_msa(const Measure& measure);
// The counts, the energy scale and the live and real time of such a text
// (Y data, any number of columns); nothing when it is not one.
std::optional<Measure> read_msa(const std::string& text);

// The plot, `width` by `height` pixels: per pixel column the lowest and
// highest counts of its channels, the decision window shaded, every line
// the simulated spectra hold marked and labelled.
struct PlotOptions {
    bool log_counts = false;
    double width = 960, height = 540;
    bool small = false;  // a thumbnail: no line labels, smaller text
    double window_low_kev = 0, window_high_kev = 0;  // none when equal
};
std::string spectrum_svg(const Measure& measure, const PlotOptions& options);

}  // namespace zelctl
