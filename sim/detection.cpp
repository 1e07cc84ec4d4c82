// The decision is certain when the whole confidence interval lies on one
// side of the threshold: positive above, negative below, inconclusive
// while it straddles it (and for a spectrum with no live time).
#include "detection.h"

#include <cmath>

#include "codes.h"

namespace zelsim {

namespace {

long long window_sum(const std::vector<int32_t>& counts, long long lo, long long hi) {
    long long sum = 0;
    for (long long k = lo < 0 ? 0 : lo; k <= hi && k < static_cast<long long>(counts.size()); ++k) sum += counts[k];
    return sum;
}

}  // namespace

NetPeak net_peak(const std::vector<int32_t>& counts, const Scale& scale, double resolution_ev, double energy_ev) {
    // Held within a few spectra's width of the channels, so that a scale or
    // resolution far off converts without overflow; the sums walk only the
    // channels there are.
    const double reach = 4.0 * static_cast<double>(counts.size()) + 4.0;
    const double half = std::fmin(1.2 * fwhm(resolution_ev, energy_ev) / std::fabs(scale.ev_per_channel), reach);
    const double at = scale.channel(energy_ev);
    const auto centre = static_cast<long long>(std::llround(std::isnan(at) ? 0.0 : std::fmax(-reach, std::fmin(reach, at))));
    const auto h = static_cast<long long>(std::ceil(std::isnan(half) ? 0.0 : half));
    const long long lo = centre - h, hi = centre + h;
    const long long width = hi - lo + 1, side = (width + 1) / 2;
    const double gross = static_cast<double>(window_sum(counts, lo, hi));
    const double sides = static_cast<double>(window_sum(counts, lo - side, lo - 1) + window_sum(counts, hi + 1, hi + side));
    const double ratio = static_cast<double>(width) / static_cast<double>(2 * side);
    NetPeak p;
    p.net = gross - sides * ratio;
    p.variance = gross + sides * ratio * ratio;
    p.background = sides / static_cast<double>(2 * side);
    return p;
}

double z_of(double confidence) {
    if (!(confidence > 0.5)) return 0.0;
    if (confidence >= 1.0) confidence = 1.0 - 1e-12;
    // Bisection on the normal tail: plenty fast for one call per result.
    double lo = 0.0, hi = 10.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        const double p = 1.0 - 0.5 * std::erfc(mid / std::sqrt(2.0));
        (p < confidence ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

Detection detect(const std::vector<int32_t>& counts, double live_seconds, const Calibration& c) {
    Detection d;
    d.decision = kInconclusive;
    if (live_seconds <= 0.0 || c.reference_lb_rate <= 0.0) return d;
    const NetPeak p = net_peak(counts, c.scale, c.resolution_ev, line("Pb-Lb").energy_ev);
    const double per_count = c.reference_concentration / (c.reference_lb_rate * live_seconds);
    d.value = p.net * per_count;
    d.sigma = std::sqrt(std::fmax(p.variance, 0.0)) * per_count;
    const double z = z_of(c.confidence);
    if (d.value - z * d.sigma > c.threshold) d.decision = kPositive;
    else if (d.value + z * d.sigma < c.threshold) d.decision = kNegative;
    return d;
}

}  // namespace zelsim
