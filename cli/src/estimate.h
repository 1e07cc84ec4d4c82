// A running lead estimate from a spectrum, as the server decides at the end
// of a measure: the net counts of the lead L-beta line in a window of
// +-1.2 FWHM, less the background of the two side windows, per live second,
// scaled by the reference's intensity; its sigma from counting statistics;
// and the decision so far against the threshold at the configured
// confidence. zelctl shows it while a measure runs and shades the window in
// its plots; the server's own detection stays the result.
#pragma once

#include <cstdint>
#include <vector>

#include "zel_dotnet.h"

namespace zelctl {

// What the estimate needs from the configuration and the characteristics.
struct DetectionSettings {
    double threshold = 1.0;            // acq.measure.leadDetectionThreshold, mg/cm²
    double confidence = 0.95;          // algorithm.globals.conf, one-sided
    double reference_lead = 1.0;       // acq.measure.referenceInformation.leadConcentration
    double reference_lb_rate = 320.0;  // ...leadLbIntensity, counts per live second
    double resolution_ev = 180.0;      // characteristics' FWHM at 6 keV
};

// Reads them from the server; the defaults above for what cannot be read.
DetectionSettings detection_settings();

// The L-beta window in keV, and its side windows' width.
struct EnergyWindow {
    double low, high;
};
EnergyWindow decision_window(const DetectionSettings& s);

struct Estimate {
    bool valid = false;  // false without a live time or an energy scale
    double value = 0;    // mg/cm²
    double sigma = 0;
    int32_t decision = 2;  // 0 negative, 1 positive, 2 inconclusive
};
Estimate running_estimate(const std::vector<int32_t>& counts, const SpectrumInformationRecord& information,
                          const DetectionSettings& s);

// The one-sided normal quantile z of a confidence (0.95 -> 1.645).
double one_sided_z(double confidence);

}  // namespace zelctl
