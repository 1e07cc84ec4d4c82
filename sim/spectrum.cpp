// The counting draws events rather than channels: a field instrument counts a
// few thousand events per period across 8192 channels.
#include "spectrum.h"

#include <algorithm>
#include <cmath>

namespace zelsim {

double fwhm(double resolution_ev, double energy_ev) {
    constexpr double k = 2.3548 * 2.3548 * kFano * kPairEnergyEv;
    // Takes the Fano share at 5898.75 eV, about (147 eV)^2, out of the configured resolution. A
    // resolution below 147 eV would leave a negative rest, so it counts as no noise.
    const double noise2 = std::fmax(resolution_ev * resolution_ev - k * kResolutionEnergyEv, 0.0);
    return std::sqrt(noise2 + k * std::fmax(energy_ev, 0.0));
}

double live_seconds(double real_seconds, double total_rate) {
    // At 250000 events per second the divisor is 2, so half the real time is live.
    return real_seconds / (1.0 + total_rate * kDeadTimeSeconds);
}

Counter::Counter(const std::vector<double>& rates) : cumulative(rates.size(), 0.0) {
    double sum = 0.0;
    // Negative rates count as 0, which keeps the sums ascending as upper_bound needs.
    for (std::size_t k = 0; k < rates.size(); ++k) cumulative[k] = sum += std::fmax(rates[k], 0.0);
    total_rate = sum;
}

void Counter::count(double live, std::mt19937_64& rng, std::vector<int32_t>& counts) const {
    const double mean = total_rate * live;
    if (!(mean > 0.0)) return;
    std::poisson_distribution<long long> events(mean);
    std::uniform_real_distribution<double> where(0.0, total_rate);
    for (long long n = events(rng); n > 0; --n) {
        const double u = where(rng);
        // Rates {1, 0, 3} give sums {1, 1, 4}; u = 1 picks index 2, skipping the empty channel.
        const auto k = static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u) -
                                                cumulative.begin());
        if (k < counts.size()) ++counts[k];
    }
}

}  // namespace zelsim
