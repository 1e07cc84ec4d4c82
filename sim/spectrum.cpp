// Line rates are those of a typical painted surface under a Co-57 source:
// tungsten from the shield, titanium, zinc and barium from the paint's
// fillers, and the lead lines in proportion to the lead content.
#include "spectrum.h"

#include <cmath>
#include <cstring>

namespace zelsim {

const Line kLines[] = {
    {"Pb-La", 10550.0, 400.0, true},  {"Pb-Lb", 12610.0, 320.0, true}, {"Pb-Ka1", 72800.0, 60.0, true},
    {"Pb-Ka2", 75000.0, 35.0, true},  {"W-Ka", 59300.0, 1500.0, false}, {"Ti-Ka", 4510.0, 300.0, false},
    {"Zn-Ka", 8640.0, 500.0, false},  {"Ba-Ka", 32200.0, 400.0, false},
};
const int kLineCount = static_cast<int>(sizeof kLines / sizeof kLines[0]);

const Line& line(const char* name) {
    for (const Line& l : kLines)
        if (std::strcmp(l.name, name) == 0) return l;
    return kLines[1];
}

double fwhm(double resolution_ev, double energy_ev) {
    return resolution_ev * std::sqrt(std::fmax(energy_ev, 1.0) / 6000.0);
}

namespace {

// Continuum, counts per second per keV.
double continuum(double energy_ev) {
    const double e = energy_ev / 1000.0;
    if (e < 1.0) return 0.0;  // below the detector window
    const double falling = 60.0 * std::exp(-e / 20.0);
    const double bump = 40.0 * std::exp(-std::pow((e - 52.0) / 10.0, 2));
    return falling + bump;
}

double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

}  // namespace

std::vector<double> expected_rates(const Scale& scale, double resolution_ev, double lead_mg_cm2) {
    std::vector<double> rates(kChannels, 0.0);
    const double width = std::fabs(scale.ev_per_channel);
    for (int k = 0; k < kChannels; ++k) rates[k] = continuum(scale.energy(k)) * width / 1000.0;
    for (const Line& l : kLines) {
        const double rate = l.lead ? l.rate * lead_mg_cm2 : l.rate;
        if (rate <= 0.0) continue;
        const double sigma = fwhm(resolution_ev, l.energy_ev) / 2.3548;
        const double centre = scale.channel(l.energy_ev);
        const double reach = 6.0 * sigma / width;
        // Cut to the channels there are before converting: a line far off
        // the scale must neither overflow an int nor be walked.
        const double from = std::fmax(-1.0, std::floor(centre - reach));
        const double to = std::fmin(static_cast<double>(kChannels), std::ceil(centre + reach));
        if (!(from <= to)) continue;
        const int lo = static_cast<int>(from), hi = static_cast<int>(to);
        for (int k = lo < 0 ? 0 : lo; k <= hi && k < kChannels; ++k) {
            // The part of the line that falls within the channel's bounds.
            const double a = (scale.energy(k - 0.5) - l.energy_ev) / sigma;
            const double b = (scale.energy(k + 0.5) - l.energy_ev) / sigma;
            rates[k] += rate * std::fabs(normal_cdf(b) - normal_cdf(a));
        }
    }
    return rates;
}

double live_seconds(double real_seconds, double total_rate) {
    return real_seconds / (1.0 + total_rate * kDeadTimeSeconds);
}

void count(const std::vector<double>& rates, double live, std::mt19937_64& rng, std::vector<int32_t>& counts) {
    for (std::size_t k = 0; k < rates.size() && k < counts.size(); ++k) {
        const double mean = rates[k] * live;
        if (mean <= 0.0) continue;
        std::poisson_distribution<int32_t> draw(mean);
        counts[k] += draw(rng);
    }
}

}  // namespace zelsim
