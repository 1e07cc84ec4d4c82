// The detection result of a spectrum: the net lead L (L-alpha and L-beta)
// and K (K-alpha1 and K-alpha2) peaks, each converted to mg/cm2 through a
// response fitted to two reference points (which self-absorption makes
// curve), corrected for the source's decay since the references were taken;
// the two estimates combined, or K alone when L is too weak for it (lead
// under an overcoat); and the decision against the threshold by the
// configured rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spectrum.h"

namespace zelsim {

// How a value and its sigma become a decision.
enum class DecisionRule {
    Interval,   // certain when the one-sided interval lies on one side of the threshold
    Threshold,  // positive at or above the threshold, negative below: never inconclusive
    Band,       // inconclusive within a fixed band around the threshold
};
// "interval", "threshold", "band"; false when the text is none of them.
bool parse_rule(const std::string& text, DecisionRule& rule);

// A line group's response R(c) = k (1 - exp(-chi c)) / chi, through two
// reference points (concentration, net counts per second at the reference
// date).
struct Response {
    double low_c = 0.3, low_rate = 0.0, high_c = 3.0, high_rate = 0.0;
};

struct DetectionSettings {
    Scale scale;                    // the configured energy scale
    double resolution_ev = 300.0;   // FWHM at 5.9 keV
    Response l, k;
    double decay = 1.0;             // the source's rate today over its rate at the references' date
    double threshold = 1.0;         // mg/cm2
    double confidence = 0.95;       // one-sided
    DecisionRule rule = DecisionRule::Interval;
    double band = 0.2;              // mg/cm2 either side of the threshold (Band)
};

struct Detection {
    double value = 0.0;
    double sigma = 0.0;
    int32_t decision = 0;
    double l_value = 0.0, l_sigma = 0.0, k_value = 0.0, k_sigma = 0.0;  // the two estimates
    bool k_only = false;  // L disagreed: lead under an overcoat
    double decision_sigma = 0.0;  // the sigma the reading would have at the threshold
};

struct NetPeak {
    double net = 0.0;         // counts above the background
    double variance = 0.0;    // of `net`
    double background = 0.0;  // per channel of the window
    double under = 0.0;       // background counts within the window
    double under_variance = 0.0;  // of `under`, as the side windows measure it
};

// The net counts of the line at `energy_ev`: a window of +-1.2 FWHM, less
// the background from the two side windows of half its width each.
NetPeak net_peak(const std::vector<double>& counts, const Scale& scale, double resolution_ev, double energy_ev);
NetPeak net_peak(const std::vector<int32_t>& counts, const Scale& scale, double resolution_ev, double energy_ev);
// The net counts of the L and K groups.
NetPeak l_group(const std::vector<double>& counts, const Scale& scale, double resolution_ev);
NetPeak k_group(const std::vector<double>& counts, const Scale& scale, double resolution_ev);

// The one-sided normal quantile of `confidence` (0.5 < confidence < 1).
double z_of(double confidence);
// The quantile of a sequential test's look at `to` (a fraction of the
// longest reading) after the previous one at `from`. The error
// 1 - `confidence` is spent over the reading as (to^3 - from^3): nearly
// nothing on the first looks, most on the last. The looks' errors add up to
// at most 1 - `confidence` (the union bound), so that the chance of a wrong
// certain decision over the whole reading stays within it, as at a fixed
// time.
double sequential_z(double confidence, double from, double to);
// An interim look decides nothing before the lead lines would hold this
// many counts at the threshold: below it the normal law of the counts, which
// the quantiles assume, is too coarse in its tails.
constexpr double kMinInterimCounts = 25.0;

// The value and sigma, with the decision at one-sided quantile `z`. The
// decision tests the threshold with the sigma a reading at the threshold
// would have (its counts' variance under that hypothesis, with the
// background as measured), and the two estimates are weighted by those
// sigmas: a reading whose counts fell low neither looks more precise nor
// stops sooner for it. `final`
// is false for an interim look of a sequential measure: it is certain only
// when the interval at `z` clears the threshold, whatever the rule.
Detection detect(const std::vector<int32_t>& counts, double live_seconds, const DetectionSettings& s, double z,
                 bool final = true);

}  // namespace zelsim
