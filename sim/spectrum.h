// Synthetic spectra: the expected count rate of every channel for a sample
// of a given lead content, and the counting of a stretch of live time.
//
// The rate is a smooth continuum (scattered source radiation: a falling
// low-energy part and a Compton bump) plus Gaussian lines whose width
// grows with the square root of their energy from the detector's
// resolution at 6 keV. Channel k is centred on offset + k * evChannel eV.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace zelsim {

constexpr int kChannels = 8192;

// An emission line: its energy, and its rate in counts per second (per
// mg/cm2 of lead for the lead lines).
struct Line {
    const char* name;
    double energy_ev;
    double rate;
    bool lead;
};
extern const Line kLines[];
extern const int kLineCount;
const Line& line(const char* name);  // by name; the lead L-beta when unknown

struct Scale {
    double ev_per_channel = 10.0;
    double offset_ev = 0.0;
    double energy(double channel) const { return offset_ev + channel * ev_per_channel; }
    double channel(double energy_ev) const { return (energy_ev - offset_ev) / ev_per_channel; }
};

// Full width at half maximum of a line at `energy_ev`, from the width
// `resolution_ev` at 6 keV.
double fwhm(double resolution_ev, double energy_ev);

// Counts per second of each channel.
std::vector<double> expected_rates(const Scale& scale, double resolution_ev, double lead_mg_cm2);

// Dead time of the pulse processing per counted event, in seconds.
constexpr double kDeadTimeSeconds = 4e-6;
// Live seconds within `real_seconds` at a total input rate.
double live_seconds(double real_seconds, double total_rate);

// Adds Poisson counts for `live` seconds at `rates` to `counts`.
void count(const std::vector<double>& rates, double live, std::mt19937_64& rng, std::vector<int32_t>& counts);

}  // namespace zelsim
