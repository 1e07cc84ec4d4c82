// Intensities from a backscatter geometry: the beam and the detector at the
// same angle to the surface, the scattering angle twice it, spread +-15
// degrees by the extent of source and detector. Each layer's contribution is
// the thin-layer one, (1 - exp(-chi M)) / chi, with chi the attenuation in
// and out, times what the layers above let through.
#include "physics.h"

#include <cmath>
#include <cstring>

namespace zelsim {

namespace {

#include "physics_table.inc"

static_assert(kFillers == kFillerCount, "the filler properties match the table");
static_assert(kSubstrates == kSubstrateCount, "the substrates match the table");

constexpr int kOvercoat = 0, kPigment = 1, kFirstSubstrate = 2;
constexpr double kPi = 3.141592653589793;
// Counts per second per becquerel, per cm2/g of cross-section and g/cm2 of
// sample, per steradian of scatter: the solid angles of the geometry,
// chosen so that 1 mg/cm2 of bare lead gives a field analyser's rates.
constexpr double kGeometry = 2.0e-5;
// The tungsten of the source's shield, excited by the source itself.
constexpr double kShieldGeometry = 2.0e-8;
constexpr double kSpreadDeg = 15.0;
constexpr double kThresholdEv = 1500.0;  // lower level discriminator
// CdTe hole trapping: a tail below each peak, growing with its energy, and a
// flat shelf of partial absorption down to the threshold.
constexpr double kTailPer100keV = 0.08, kTailScale = 0.02, kShelf = 0.03;
// Compton peaks are broadened by the electrons' momenta (FWHM per eV).
constexpr double kDopplerFraction = 0.012;
// Photons scattered more than once, and by the instrument's nose and
// shield, make a continuum below the Compton peaks: this many times the
// Compton peak's rate, spread evenly from the threshold up.
constexpr double kMultiple = 1.0;

double thin(double chi, double mass) {
    const double x = chi * mass;
    return x < 1e-9 ? mass : (1.0 - std::exp(-x)) / chi;
}
// What self-absorption leaves of a layer's thin-layer signal.
double self_absorption(double chi, double mass) { return mass > 0.0 ? thin(chi, mass) / mass : 1.0; }

// Linear interpolation in the angle grid.
struct AngleAt {
    int i = 0;
    double f = 0.0;
    explicit AngleAt(double theta) {
        const double step = kAngleGrid[1] - kAngleGrid[0];
        double x = (theta - kAngleGrid[0]) / step;
        x = std::fmin(std::fmax(x, 0.0), kAngles - 1.0);
        i = std::min(static_cast<int>(x), kAngles - 2);
        f = x - i;
    }
    double of(const double* v, int stride = 1) const { return v[i * stride] * (1.0 - f) + v[(i + 1) * stride] * f; }
};

struct Peak {
    double energy_ev, rate, width_ev;
    double continuum = 0.0;  // a share of the rate spread evenly below the peak instead
};

// A photon line reaching the detector at `rate`: its full-energy peak, its
// escape peaks, and its tail.
void detect_line(std::vector<Peak>& peaks, double energy, double rate, double efficiency, const double* escape,
                 double extra_width, const Geometry& g, double continuum = 0.0) {
    if (!(rate > 0.0) || energy < kThresholdEv) return;
    const double counted = rate * efficiency;
    double escaped = 0.0;
    for (int k = 0; k < kEscapes; ++k) {
        const double r = counted * escape[k];
        escaped += r;
        const double e = energy - kEscapeEnergy[k];
        if (r > 0.0 && e > kThresholdEv)
            peaks.push_back({e, r, std::hypot(fwhm(g.resolution_ev, e), extra_width), continuum});
    }
    peaks.push_back({energy, counted - escaped, std::hypot(fwhm(g.resolution_ev, energy), extra_width), continuum});
}

double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

void add_peak(std::vector<double>& rates, const Scale& scale, const Peak& p) {
    const double width = std::fabs(scale.ev_per_channel);
    const double tail = std::fmin(kTailPer100keV * p.energy_ev / 100000.0, 0.2);
    const double shelf = kShelf * p.energy_ev / 100000.0 + p.continuum;
    const double gauss = p.rate * (1.0 - tail - shelf);
    const double sigma = p.width_ev / 2.3548;
    const double centre = scale.channel(p.energy_ev);
    const double reach = 6.0 * sigma / width;
    const int lo = static_cast<int>(std::floor(centre - reach)), hi = static_cast<int>(std::ceil(centre + reach));
    for (int k = lo < 0 ? 0 : lo; k <= hi && k < kChannels; ++k) {
        const double a = (scale.energy(k - 0.5) - p.energy_ev) / sigma;
        const double b = (scale.energy(k + 0.5) - p.energy_ev) / sigma;
        rates[k] += gauss * std::fabs(normal_cdf(b) - normal_cdf(a));
    }
    // The tail: exponential below the peak; the shelf: flat to the threshold.
    const double length = kTailScale * p.energy_ev + 300.0;
    const int top = static_cast<int>(std::floor(centre));
    for (int k = top < kChannels - 1 ? top : kChannels - 1; k >= 0; --k) {
        const double e = scale.energy(k);
        if (e < kThresholdEv) break;
        const double below = p.energy_ev - e;
        if (below < 0.0) continue;
        rates[k] += width * (p.rate * tail * std::exp(-below / length) / length +
                             p.rate * shelf / (p.energy_ev - kThresholdEv));
    }
}

const FluorLine* find_line(const char* name) {
    for (const FluorLine& l : kFluorLines)
        if (std::strcmp(l.name, name) == 0) return &l;
    return nullptr;
}

// The photons of fluorescence line `l` leaving the sample (or the shield),
// per second, before the detector.
double emitted(const FluorLine& l, const Geometry& g, const Source& s, const Sample& sample) {
    const double sin_psi = std::sin(g.angle_deg * kPi / 180.0);
    const double overcoat = kOvercoatDensity * sample.depth_um * 1e-4;  // g/cm2
    const double pigment = sample.lead * 1e-3 / kPigmentLeadFraction;
    const int sub = kFirstSubstrate + sample.substrate;
    double sum = 0.0;
    for (int i = 0; i < kSourceLines; ++i) {
        const SourceLine& src = kSource[i];
        const double produced = s.activity_bq * src.yield * l.production[i];
        if (!(produced > 0.0)) continue;
        const auto through = [&](int m, double mass) {
            return std::exp(-(src.mu[m] + l.mu[m]) * mass / sin_psi);
        };
        switch (l.origin) {
            case Origin::Shield: sum += kShieldGeometry * produced; break;
            case Origin::Lead:
                sum += kGeometry / sin_psi * produced * sample.lead * 1e-3 *
                       self_absorption((src.mu[kPigment] + l.mu[kPigment]) / sin_psi, pigment) *
                       through(kOvercoat, overcoat);
                break;
            case Origin::Filler:
                for (int f = 0; f < kFillers; ++f)
                    if (kFillerZ[f] == l.z) sum += kGeometry / sin_psi * produced * sample.fillers[f] * 1e-3 *
                                                   kFillerFraction[f];
                break;
            case Origin::Substrate: {
                const double share = kSubstrateFraction[sample.substrate][l.z == 20 ? 0 : 1];
                sum += kGeometry / sin_psi * produced * share / ((src.mu[sub] + l.mu[sub]) / sin_psi) *
                       through(kOvercoat, overcoat) * through(kPigment, pigment);
                break;
            }
        }
    }
    return sum;
}

// The source's photons scattered into the detector: elastic and Compton, over
// the spread of angles, from the overcoat, the lead layer and the substrate.
void scatter(std::vector<Peak>& peaks, const Geometry& g, const Source& s, const Sample& sample) {
    const double sin_psi = std::sin(g.angle_deg * kPi / 180.0);
    const double masses[3] = {kOvercoatDensity * sample.depth_um * 1e-4, sample.lead * 1e-3 / kPigmentLeadFraction,
                              -1.0};  // the substrate is thick
    const int materials[3] = {kOvercoat, kPigment, kFirstSubstrate + sample.substrate};
    const double theta0 = 2.0 * g.angle_deg;
    constexpr int kSteps = 7;
    double weights[kSteps], total = 0.0;
    for (int step = 0; step < kSteps; ++step) {
        const double offset = -kSpreadDeg + 2.0 * kSpreadDeg * step / (kSteps - 1);
        total += weights[step] = 1.0 - std::fabs(offset) / (kSpreadDeg + 5.0);  // triangular
    }
    for (const SourceLine& src : kSource) {
        const double flux = s.activity_bq * src.yield * kGeometry / sin_psi;
        for (int step = 0; step < kSteps; ++step) {
            const double offset = -kSpreadDeg + 2.0 * kSpreadDeg * step / (kSteps - 1);
            const double weight = weights[step] / total;
            const AngleAt at(theta0 + offset);
            const double compton_ev = at.of(src.compton_ev);
            double elastic = 0.0, compton = 0.0, above_e = 1.0, above_c = 1.0;
            for (int layer = 0; layer < 3; ++layer) {
                const int m = materials[layer];
                const double chi_e = 2.0 * src.mu[m] / sin_psi;
                const double chi_c = (src.mu[m] + at.of(&src.compton_mu[0][m], kMaterials)) / sin_psi;
                const double mass = masses[layer];
                const double le = mass < 0.0 ? 1.0 / chi_e : thin(chi_e, mass);
                const double lc = mass < 0.0 ? 1.0 / chi_c : thin(chi_c, mass);
                elastic += above_e * at.of(src.rayleigh[m]) * le;
                compton += above_c * at.of(src.compton[m]) * lc;
                if (mass > 0.0) {
                    above_e *= std::exp(-chi_e * mass);
                    above_c *= std::exp(-chi_c * mass);
                }
            }
            double escape[kEscapes];
            for (int k = 0; k < kEscapes; ++k) escape[k] = at.of(&src.compton_escape[0][k], kEscapes);
            detect_line(peaks, src.energy_ev, flux * weight * elastic, src.efficiency, src.escape, 0.0, g);
            detect_line(peaks, compton_ev, flux * weight * compton * (1.0 + kMultiple),
                        at.of(src.compton_efficiency), escape, kDopplerFraction * compton_ev, g,
                        kMultiple / (1.0 + kMultiple));
        }
    }
}

}  // namespace

const char* const* substrate_names() { return kSubstrateNames; }
const char* const* filler_names() { return kFillerNames; }

int substrate_index(const std::string& name) {
    for (int i = 0; i < kSubstrates; ++i)
        if (name == kSubstrateNames[i]) return i;
    return -1;
}

double activity_after(double nominal_bq, double decay_per_day, double days) {
    return nominal_bq * std::exp(-decay_per_day * days);
}

std::vector<double> expected_rates(const Scale& scale, const Geometry& g, const Source& s, const Sample& sample) {
    std::vector<Peak> peaks;
    for (const FluorLine& l : kFluorLines)
        detect_line(peaks, l.energy_ev, emitted(l, g, s, sample), l.efficiency, l.escape, 0.0, g);
    scatter(peaks, g, s, sample);
    std::vector<double> rates(kChannels, 0.0);
    for (const Peak& p : peaks) add_peak(rates, scale, p);
    return rates;
}

double line_energy(const char* name) {
    const FluorLine* l = find_line(name);
    return l ? l->energy_ev : 0.0;
}

}  // namespace zelsim
