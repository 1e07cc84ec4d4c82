// The detection result of a spectrum: the net lead L-beta peak converted to
// mg/cm2 with the reference intensity, its sigma from counting statistics,
// and the decision against the threshold at the configured confidence.
#pragma once

#include <cstdint>
#include <vector>

#include "spectrum.h"

namespace zelsim {

struct Calibration {
    Scale scale;
    double resolution_ev = 180.0;
    double reference_concentration = 1.0;  // mg/cm2 of the reference sample
    double reference_lb_rate = 320.0;      // its net L-beta counts per second
    double threshold = 1.0;                // mg/cm2
    double confidence = 0.95;              // one-sided
};

struct Detection {
    double value = 0.0;
    double sigma = 0.0;
    int32_t decision = 0;
};

struct NetPeak {
    double net = 0.0;       // counts above the background
    double variance = 0.0;  // of `net`
    double background = 0.0;  // per channel of the window
};

// The net counts of the line at `energy_ev`: a window of +-1.2 FWHM, less
// the background from the two side windows of half its width each.
NetPeak net_peak(const std::vector<int32_t>& counts, const Scale& scale, double resolution_ev, double energy_ev);

// The one-sided normal quantile of `confidence` (0.5 < confidence < 1).
double z_of(double confidence);

Detection detect(const std::vector<int32_t>& counts, double live_seconds, const Calibration& c);

}  // namespace zelsim
