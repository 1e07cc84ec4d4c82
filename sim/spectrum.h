// Spectra as the pulse processor counts them: 8192 channels on an energy
// scale, peak widths by the Fano law, dead time, and Poisson counting of a
// stretch of live time.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace zelsim {

constexpr int kChannels = 8192;

struct Scale {
    double ev_per_channel = 20.0;
    double offset_ev = 0.0;
    double energy(double channel) const { return offset_ev + channel * ev_per_channel; }
    double channel(double energy_ev) const { return (energy_ev - offset_ev) / ev_per_channel; }
};

// The detector's Fano law: FWHM^2 = N^2 + 2.355^2 F eps E, with the
// electronic noise N taken from `resolution_ev`, the FWHM at 5.9 keV.
constexpr double kFano = 0.15;          // CdTe
constexpr double kPairEnergyEv = 4.43;  // CdTe, eV per electron-hole pair
constexpr double kResolutionEnergyEv = 5898.75;  // Mn K-alpha
double fwhm(double resolution_ev, double energy_ev);

// Dead time of the pulse processing per counted event, in seconds.
constexpr double kDeadTimeSeconds = 4e-6;
// Live seconds within `real_seconds` at a total input rate.
double live_seconds(double real_seconds, double total_rate);

// The channels' rates ready for counting: their cumulative sums.
struct Counter {
    explicit Counter(const std::vector<double>& rates);
    double total_rate = 0.0;
    std::vector<double> cumulative;
    // Adds Poisson counts for `live` seconds to `counts`: a Poisson number of
    // events, each put in a channel drawn by its rate (the same law as
    // independent Poisson channels, at a cost of the events counted).
    void count(double live, std::mt19937_64& rng, std::vector<int32_t>& counts) const;
};

}  // namespace zelsim
