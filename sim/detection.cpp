// The response through two reference points: the ratio of their rates fixes
// the self-absorption coefficient chi (bisection; chi = 0 is a straight
// line through zero), the lower point then fixes k. A rate is inverted as
// c = -ln(1 - chi R / k) / chi, and its sigma follows dc/dR = 1 / (k - chi R).
#include "detection.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "codes.h"
#include "physics.h"

namespace zelsim {

namespace {

const char* const kLLines[] = {"Pb-La1", "Pb-Lb1"};
const char* const kKLines[] = {"Pb-Ka1", "Pb-Ka2"};

// The net counts of lines at `energies`: each line's window of +-1.2 FWHM,
// less its background from the two side windows of half its width each. The
// estimate is linear in the channels' counts, net = sum a_c n_c, so its
// variance is sum a_c^2 n_c exactly, also where one line's side window
// overlaps another's.
template <typename T>
NetPeak linear_net(const std::vector<T>& counts, const Scale& scale, double resolution_ev,
                   const std::vector<double>& energies) {
    // Positions are held within a few spectra's width of the channels, so that
    // a scale or resolution far off converts without overflow, and only the
    // channels there are get a coefficient: the work is bounded by the
    // spectrum, whatever the configuration says.
    const long long size = static_cast<long long>(counts.size());
    const double reach = 4.0 * static_cast<double>(size) + 4.0;
    const auto bounded = [reach](double v) { return std::isnan(v) ? 0.0 : std::fmax(-reach, std::fmin(reach, v)); };
    std::map<long long, std::pair<double, double>> coefficient;  // channel: window, side
    const auto add = [&](long long from, long long to, double w, double s) {
        for (long long k = std::max(from, 0LL); k <= std::min(to, size - 1); ++k) {
            auto& c = coefficient[k];
            c.first += w;
            c.second += s;
        }
    };
    for (double energy_ev : energies) {
        const double half = bounded(1.2 * fwhm(resolution_ev, energy_ev) / std::fabs(scale.ev_per_channel));
        const auto centre = static_cast<long long>(std::llround(bounded(scale.channel(energy_ev))));
        const auto h = static_cast<long long>(std::ceil(std::fabs(half)));
        const long long lo = centre - h, hi = centre + h;
        const long long width = hi - lo + 1, sides = (width + 1) / 2;
        const double ratio = static_cast<double>(width) / static_cast<double>(2 * sides);
        add(lo, hi, 1.0, 0.0);
        add(lo - sides, lo - 1, 0.0, ratio);
        add(hi + 1, hi + sides, 0.0, ratio);
    }
    NetPeak p;
    double side_channels = 0.0;
    for (const auto& entry : coefficient) {
        const std::pair<long long, std::pair<double, double>> c = entry;
        const double n = static_cast<double>(counts[c.first]);
        const double a = c.second.first - c.second.second;
        p.net += a * n;
        p.variance += a * a * n;
        p.under += c.second.second * n;
        p.under_variance += c.second.second * c.second.second * n;
        if (c.second.second > 0.0) {
            p.background += n;
            side_channels += 1.0;
        }
    }
    p.background = side_channels > 0.0 ? p.background / side_channels : 0.0;
    return p;
}

template <typename T>
NetPeak net_of(const std::vector<T>& counts, const Scale& scale, double resolution_ev, double energy_ev) {
    return linear_net(counts, scale, resolution_ev, {energy_ev});
}

template <typename T, std::size_t N>
NetPeak group_of(const std::vector<T>& counts, const Scale& scale, double resolution_ev, const char* const (&lines)[N]) {
    std::vector<double> energies;
    for (const char* name : lines) energies.push_back(line_energy(name));
    return linear_net(counts, scale, resolution_ev, energies);
}

// k and chi of a response; false when its points cannot fix one.
bool fit(const Response& r, double& k, double& chi) {
    if (!(r.low_c > 0.0) || !(r.high_c > r.low_c) || !(r.low_rate > 0.0) || !(r.high_rate > 0.0)) return false;
    const double ratio = r.high_rate / r.low_rate;
    const auto curve = [&](double x) { return (1.0 - std::exp(-x * r.high_c)) / (1.0 - std::exp(-x * r.low_c)); };
    chi = 0.0;
    if (ratio < r.high_c / r.low_c) {
        if (!(ratio > 1.0)) return false;
        double lo = 0.0, hi = 1.0;
        while (curve(hi) > ratio && hi < 1e6) hi *= 2.0;
        for (int i = 0; i < 100; ++i) {
            const double mid = 0.5 * (lo + hi);
            (curve(mid) > ratio ? lo : hi) = mid;
        }
        chi = 0.5 * (lo + hi);
    }
    k = chi > 1e-12 ? r.low_rate * chi / (1.0 - std::exp(-chi * r.low_c)) : r.low_rate / r.low_c;
    return true;
}

// The concentration and its sigma from a rate and its sigma (both at the
// references' date).
void invert(const Response& r, double rate, double rate_sigma, double& c, double& sigma) {
    double k = 0.0, chi = 0.0;
    if (!fit(r, k, chi)) {
        c = 0.0;
        sigma = 1e9;
        return;
    }
    if (chi <= 1e-12) {
        c = rate / k;
        sigma = rate_sigma / k;
        return;
    }
    // Past saturation the rate says only "a lot": the value of a rate just
    // under it, with a sigma as wide.
    const double x = std::fmin(chi * rate / k, 1.0 - 1e-6);
    c = -std::log1p(-x) / chi;
    sigma = rate_sigma / (k * (1.0 - x));
}

// The response's rate and slope at `c`; false when its points fix none.
bool response_at(const Response& r, double c, double& rate, double& slope) {
    double k = 0.0, chi = 0.0;
    if (!fit(r, k, chi)) return false;
    rate = chi > 1e-12 ? k * (1.0 - std::exp(-chi * c)) / chi : k * c;
    slope = k * std::exp(-chi * c);
    return slope > 0.0;
}

// The sigma of a group's value if the sample held `c`: the signal's counts
// at `c` and the background as measured.
double sigma_at(const Response& r, const NetPeak& p, double c, double live_seconds, double decay,
                double* signal = nullptr) {
    double rate = 0.0, slope = 0.0;
    if (!response_at(r, c, rate, slope)) return 1e9;
    const double counts = rate * live_seconds * decay;
    if (signal) *signal = counts;
    const double variance = std::fmax(counts + p.under + p.under_variance, 1.0);
    return std::sqrt(variance) / (live_seconds * decay) / slope;
}

int32_t decide(double value, double sigma, const DetectionSettings& s, double z, bool final) {
    const bool above = value - z * sigma > s.threshold, below = value + z * sigma < s.threshold;
    if (!final || s.rule == DecisionRule::Interval) return above ? kPositive : below ? kNegative : kInconclusive;
    if (s.rule == DecisionRule::Threshold) return value >= s.threshold ? kPositive : kNegative;
    if (std::fabs(value - s.threshold) < s.band) return kInconclusive;
    return value > s.threshold ? kPositive : kNegative;
}

}  // namespace

bool parse_rule(const std::string& text, DecisionRule& rule) {
    struct Name {
        const char* text;
        DecisionRule rule;
    };
    static const Name kNames[] = {{"interval", DecisionRule::Interval},
                                  {"threshold", DecisionRule::Threshold},
                                  {"band", DecisionRule::Band}};
    for (const Name& n : kNames)
        if (text == n.text) {
            rule = n.rule;
            return true;
        }
    return false;
}

NetPeak net_peak(const std::vector<double>& counts, const Scale& scale, double resolution_ev, double energy_ev) {
    return net_of(counts, scale, resolution_ev, energy_ev);
}
NetPeak net_peak(const std::vector<int32_t>& counts, const Scale& scale, double resolution_ev, double energy_ev) {
    return net_of(counts, scale, resolution_ev, energy_ev);
}
NetPeak l_group(const std::vector<double>& counts, const Scale& scale, double resolution_ev) {
    return group_of(counts, scale, resolution_ev, kLLines);
}
NetPeak k_group(const std::vector<double>& counts, const Scale& scale, double resolution_ev) {
    return group_of(counts, scale, resolution_ev, kKLines);
}

double z_of(double confidence) {
    if (!(confidence > 0.5)) return 0.0;
    if (confidence >= 1.0) confidence = 1.0 - 1e-15;
    // Bisection on the normal tail: plenty fast for one call per result.
    double lo = 0.0, hi = 10.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        const double tail = 0.5 * std::erfc(mid / std::sqrt(2.0));
        (tail > 1.0 - confidence ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double sequential_z(double confidence, double from, double to) {
    from = std::fmin(std::fmax(from, 0.0), 1.0);
    to = std::fmin(std::fmax(to, from), 1.0);
    const double spent = (1.0 - confidence) * (to * to * to - from * from * from);
    return spent > 0.0 ? z_of(1.0 - spent) : 40.0;
}

Detection detect(const std::vector<int32_t>& counts, double live_seconds, const DetectionSettings& s, double z,
                 bool final) {
    Detection d;
    d.decision = kInconclusive;
    if (!(live_seconds > 0.0) || !(s.decay > 0.0)) return d;
    const NetPeak l = group_of(counts, s.scale, s.resolution_ev, kLLines);
    const NetPeak k = group_of(counts, s.scale, s.resolution_ev, kKLines);
    const double per_second = 1.0 / (live_seconds * s.decay);
    invert(s.l, l.net * per_second, std::sqrt(std::fmax(l.variance, 1.0)) * per_second, d.l_value, d.l_sigma);
    invert(s.k, k.net * per_second, std::sqrt(std::fmax(k.variance, 1.0)) * per_second, d.k_value, d.k_sigma);
    // Lead under an overcoat loses L far more than K: when L lies clearly
    // below K, K alone tells the lead.
    const double apart = 2.0 * std::hypot(d.l_sigma, d.k_sigma);
    d.k_only = d.k_value - d.l_value > apart;
    double k_counts = 0.0, l_counts = 0.0;
    const double kt = sigma_at(s.k, k, s.threshold, live_seconds, s.decay, &k_counts);
    if (d.k_only) {
        d.value = d.k_value;
        d.sigma = d.k_sigma;
        d.decision_sigma = kt;
        l_counts = 0.0;
    } else {
        const double lt = sigma_at(s.l, l, s.threshold, live_seconds, s.decay, &l_counts);
        const double wl = 1.0 / (lt * lt), wk = 1.0 / (kt * kt);
        d.value = (wl * d.l_value + wk * d.k_value) / (wl + wk);
        d.sigma = std::hypot(wl * d.l_sigma, wk * d.k_sigma) / (wl + wk);
        d.decision_sigma = 1.0 / std::sqrt(wl + wk);
    }
    d.decision = decide(d.value, d.decision_sigma, s, z, final);
    // An overcoat can only lower L: a negative needs K to say so too, so that
    // buried lead whose L and K do not yet look apart is not called clear.
    if (d.decision == kNegative && (!final || s.rule == DecisionRule::Interval) &&
        !(d.k_value + z * kt < s.threshold))
        d.decision = kInconclusive;
    if (!final && k_counts + l_counts < kMinInterimCounts) d.decision = kInconclusive;
    return d;
}

}  // namespace zelsim
