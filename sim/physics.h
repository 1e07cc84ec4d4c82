// The physical model behind the spectra: a Co-57 source, a painted sample
// given by its properties, and a CdTe detector. It gives the expected count
// rate of every channel on the instrument's own (physical) energy scale.
//
// The atomic data (line energies, radiative rates, cross-sections,
// attenuation, detector efficiency, escape fractions) come from
// physics_table.inc, generated from xraylib; this file does the geometry.
// sim/README.md (Physics) writes the model down.
#pragma once

#include <string>
#include <vector>

#include "spectrum.h"

namespace zelsim {

constexpr int kFillerCount = 3;
constexpr int kSubstrateCount = 4;

// A sample: lead (mg/cm2 of lead in a lead white layer) under an overcoat of
// lead-free paint, on a substrate, with fillers (mg/cm2 of TiO2, ZnO and
// BaSO4) at its surface.
struct Sample {
    double lead = 0.0;      // mg/cm2 of Pb
    double depth_um = 0.0;  // overcoat above the lead
    int substrate = 1;      // index into substrate_names(); plaster
    double fillers[kFillerCount] = {1.0, 0.3, 0.5};  // ti, zn, ba
};

const char* const* substrate_names();  // kSubstrateCount names
const char* const* filler_names();     // kFillerCount property names
int substrate_index(const std::string& name);  // -1 when unknown

// The source's activity today, in becquerel.
struct Source {
    double activity_bq = 0.0;
};
// Nominal activity on the source's date, before --rate-scale.
constexpr double kNominalActivityBq = 370e6;  // 10 mCi
// The activity `days` after the source's date at `decay_per_day`.
double activity_after(double nominal_bq, double decay_per_day, double days);

struct Geometry {
    double angle_deg = 65.0;  // the beam's and the detector's angle to the surface
    double resolution_ev = 300.0;  // FWHM at 5.9 keV
};

// Counts per second in each channel on `scale` (the physical one).
std::vector<double> expected_rates(const Scale& scale, const Geometry& g, const Source& s, const Sample& sample);

// The energy of a line of the table ("Pb-Ka1", "W-Ka1", ...); 0 when unknown.
double line_energy(const char* name);

}  // namespace zelsim
