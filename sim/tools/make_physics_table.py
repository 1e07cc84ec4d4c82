#!/usr/bin/python3
"""Writes sim/physics_table.inc, the reference data of zel-sim's physics, from
xraylib (Debian's python3-xraylib, run with /usr/bin/python3).

Everything the simulator needs from atomic data is looked up here once, at
the exact energies it is used at: the source's gamma lines, the energies and
radiative rates of the fluorescence lines, their production cross-sections
under each source line, the attenuation of every line and scattered photon in
each material, the detector's efficiency and its Cd and Te escape fractions,
and the scattering cross-sections over a grid of angles. The C++ code only
does the geometry. A test re-runs this script and compares its output with
the committed file.

Usage: make_physics_table.py [OUTPUT]   (default: standard output)
"""
import math
import sys

import xraylib as xrl

# Materials as mass fractions of compounds; densities only where a thickness
# is given in length (the overcoat, the detector, its window).
OVERCOAT = [("C5H8O2", 0.80), ("TiO2", 0.20)]    # acrylic binder with titanium white
OVERCOAT_DENSITY = 1.5                           # g/cm3
PIGMENT = "Pb3C2O8H2"                            # lead white, 2PbCO3.Pb(OH)2
SUBSTRATES = [                                   # name, composition, element lines it gives
    ("wood", [("C6H10O5", 1.0)], []),
    ("plaster", [("CaSO4H4O2", 1.0)], ["Ca"]),
    ("concrete", [("SiO2", 0.6), ("CaCO3", 0.3), ("Al2O3", 0.1)], ["Ca"]),
    ("steel", [("Fe", 0.98), ("C", 0.02)], ["Fe"]),
]
FILLERS = [("ti", "TiO2", 22), ("zn", "ZnO", 30), ("ba", "BaSO4", 56)]  # property, compound, element
DETECTOR = "CdTe"
DETECTOR_DENSITY = 5.85       # g/cm3
DETECTOR_THICKNESS = 0.1      # cm (1 mm)
WINDOW_THICKNESS = 0.01       # cm of beryllium (100 um)
BE_DENSITY = 1.848
SOURCE = "57Co"
MIN_GAMMA_YIELD = 0.01        # gamma lines kept: at least 1 % per decay
ANGLES = list(range(60, 181, 10))  # scattering angles of the grid, degrees

SYMBOL = {22: "Ti", 20: "Ca", 26: "Fe", 30: "Zn", 48: "Cd", 52: "Te", 56: "Ba", 74: "W", 82: "Pb"}
K_LINES = [("Ka1", xrl.KL3_LINE), ("Ka2", xrl.KL2_LINE), ("Kb1", xrl.KM3_LINE), ("Kb3", xrl.KM2_LINE),
           ("Kb2", xrl.KN3_LINE)]
L_LINES = [("La1", xrl.L3M5_LINE), ("La2", xrl.L3M4_LINE), ("Lb1", xrl.L2M4_LINE), ("Lb2", xrl.L3N5_LINE),
           ("Lb3", xrl.L1M3_LINE), ("Lb4", xrl.L1M2_LINE), ("Lg1", xrl.L2N4_LINE), ("Ll", xrl.L3M1_LINE)]
LIGHT_K = [("Ka", xrl.KA_LINE), ("Kb", xrl.KB_LINE)]  # elements whose Ka doublet no detector here resolves
# Element, its lines, and where they come from in the model.
ELEMENTS = [
    (82, K_LINES + L_LINES, "lead"),
    (74, K_LINES, "shield"),
    (22, LIGHT_K, "filler"),
    (30, [("Ka1", xrl.KL3_LINE), ("Ka2", xrl.KL2_LINE), ("Kb1", xrl.KB_LINE)], "filler"),
    (56, K_LINES[:4] + [("La1", xrl.L3M5_LINE), ("Lb1", xrl.L2M4_LINE)], "filler"),
    (20, LIGHT_K, "substrate"),
    (26, LIGHT_K, "substrate"),
]
MIN_LINE_FRACTION = 0.002  # lines weaker than this within their element's produced lines are left out


def mu(mix, e):
    """Mass attenuation coefficient, cm2/g, of a mixture at e keV."""
    return sum(w * xrl.CS_Total_CP(c, e) for c, w in mix)


def dcs(mix, kind, e, theta):
    f = xrl.DCS_Rayl_CP if kind == "rayl" else xrl.DCS_Compt_CP
    return sum(w * f(c, e, theta) for c, w in mix)


def compton(e, theta_deg):
    return e / (1.0 + e / 510.99895 * (1.0 - math.cos(math.radians(theta_deg))))


def efficiency(e):
    """Full-energy efficiency: through the window, absorbed photoelectrically in the crystal."""
    window = math.exp(-xrl.CS_Total_CP("Be", e) * BE_DENSITY * WINDOW_THICKNESS)
    absorbed = 1.0 - math.exp(-xrl.CS_Total_CP(DETECTOR, e) * DETECTOR_DENSITY * DETECTOR_THICKNESS)
    photo_share = xrl.CS_Photo_CP(DETECTOR, e) / xrl.CS_Total_CP(DETECTOR, e)
    return window * absorbed * photo_share


ESCAPES = [(48, "Ka", xrl.KA_LINE), (48, "Kb", xrl.KB_LINE), (52, "Ka", xrl.KA_LINE), (52, "Kb", xrl.KB_LINE)]


def escape_fractions(e):
    """Fraction of the full-energy events that lose a Cd or Te K photon, for a
    beam at normal incidence on a thick crystal: half the fluorescence goes
    back towards the entrance, and escapes from the depth it was made at."""
    parsed = xrl.CompoundParser(DETECTOR)
    total_photo = xrl.CS_Photo_CP(DETECTOR, e)
    mu_e = xrl.CS_Total_CP(DETECTOR, e)
    out = []
    for z, _, line in ESCAPES:
        if e <= xrl.EdgeEnergy(z, xrl.K_SHELL):
            out.append(0.0)
            continue
        w = parsed["massFractions"][parsed["Elements"].index(z)]
        k_share = w * xrl.CS_Photo_Partial(z, xrl.K_SHELL, e) / total_photo
        line_share = xrl.RadRate(z, line) * xrl.FluorYield(z, xrl.K_SHELL)
        mu_f = xrl.CS_Total_CP(DETECTOR, xrl.LineEnergy(z, line))
        escape = 0.5 * (1.0 - mu_f / mu_e * math.log(1.0 + mu_e / mu_f))
        out.append(k_share * line_share * escape)
    return out


def produced_by(z, line, e):
    """Fluorescence cross-section of a line under a photon of e keV; 0 below its shell's edge."""
    try:
        return xrl.CS_FluorLine_Kissel_Cascade(z, line, e)
    except ValueError:
        return 0.0


def materials_at(e):
    return [mu(OVERCOAT, e), xrl.CS_Total_CP(PIGMENT, e)] + [mu(m, e) for _, m, _ in SUBSTRATES]


STRUCTS = """enum class Origin { Lead, Shield, Filler, Substrate };

// A gamma line of the source: per decay, attenuated by each material,
// scattered elastically and by Compton (DCS per steradian, per material,
// over the angle grid), the Compton photon's energy, attenuation,
// detection efficiency and escape fractions at each angle.
struct SourceLine {
    double energy_ev, yield;
    double mu[kMaterials];
    double rayleigh[kMaterials][kAngles];
    double compton[kMaterials][kAngles];
    double compton_ev[kAngles];
    double compton_mu[kAngles][kMaterials];
    double compton_efficiency[kAngles];
    double efficiency;
    double compton_escape[kAngles][kEscapes];
    double escape[kEscapes];
};

// A fluorescence line: its element and where it comes from, its energy, its
// radiative rate, its production cross-section (per g of the element) under
// each source line, its attenuation in each material, the full-energy
// efficiency and escape fractions of the detector.
struct FluorLine {
    const char* name;
    int z;
    Origin origin;
    double energy_ev, radiative_rate;
    double production[kSourceLines];
    double mu[kMaterials];
    double efficiency;
    double escape[kEscapes];
};

"""


def fmt(v):
    return "%.6g" % v


def row(values):
    return "{" + ", ".join(fmt(v) for v in values) + "}"


def main():
    out = open(sys.argv[1], "w") if len(sys.argv) > 1 else sys.stdout
    w = out.write
    nuclide = xrl.GetRadioNuclideDataByName(SOURCE)
    gammas = [(e, y) for e, y in zip(nuclide["GammaEnergies"], nuclide["GammaIntensities"])
              if y >= MIN_GAMMA_YIELD]
    pb_fraction = xrl.CompoundParser(PIGMENT)["massFractions"][xrl.CompoundParser(PIGMENT)["Elements"].index(82)]

    w("// Generated by sim/tools/make_physics_table.py from xraylib %s; do not edit.\n" % xrl.__version__)
    w("// Energies in eV, cross-sections and attenuation in cm2/g.\n")
    w("// Materials of the attenuation rows: overcoat, lead pigment (per g of pigment), then the substrates.\n")
    w("constexpr int kMaterials = %d;\n" % (2 + len(SUBSTRATES)))
    w("constexpr int kSubstrates = %d;\n" % len(SUBSTRATES))
    w("constexpr const char* kSubstrateNames[kSubstrates] = {%s};\n" % ", ".join('"%s"' % s[0] for s in SUBSTRATES))
    w("constexpr double kOvercoatDensity = %s;  // g/cm3\n" % fmt(OVERCOAT_DENSITY))
    w("constexpr double kPigmentLeadFraction = %s;  // g of lead per g of pigment\n" % fmt(pb_fraction))
    w("constexpr int kSourceLines = %d;\n" % len(gammas))
    w("constexpr int kAngles = %d;\n" % len(ANGLES))
    w("constexpr double kAngleGrid[kAngles] = %s;  // degrees\n" % row(ANGLES))
    w("constexpr int kEscapes = %d;\n" % len(ESCAPES))
    w("constexpr double kEscapeEnergy[kEscapes] = %s;\n"
      % row([xrl.LineEnergy(z, line) * 1000.0 for z, _, line in ESCAPES]))
    w("constexpr const char* kFillerNames[] = {%s};\n" % ", ".join('"%s"' % f[0] for f in FILLERS))
    w("constexpr int kFillers = %d;\n\n" % len(FILLERS))
    w(STRUCTS)

    # The source lines, their elastic and Compton scatter in every material
    # over the angle grid (DCS per steradian), and what the scattered photon
    # meets on its way out.
    w("const SourceLine kSource[kSourceLines] = {\n")
    for e, y in gammas:
        w("    {%s, %s, %s,\n" % (fmt(e * 1000.0), fmt(y), row(materials_at(e))))
        mats = [OVERCOAT, [(PIGMENT, 1.0)]] + [m for _, m, _ in SUBSTRATES]
        w("     {%s},\n" % ", ".join(row([dcs(m, "rayl", e, math.radians(a)) for a in ANGLES]) for m in mats))
        w("     {%s},\n" % ", ".join(row([dcs(m, "compt", e, math.radians(a)) for a in ANGLES]) for m in mats))
        w("     %s,\n" % row([compton(e, a) * 1000.0 for a in ANGLES]))
        w("     {%s},\n" % ", ".join(row(materials_at(compton(e, a))) for a in ANGLES))
        w("     %s, %s,\n" % (row([efficiency(compton(e, a)) for a in ANGLES]), fmt(efficiency(e))))
        w("     {%s}, %s},\n" % (", ".join(row(escape_fractions(compton(e, a))) for a in ANGLES),
                                 row(escape_fractions(e))))
    w("};\n\n")

    # The fluorescence lines: energy, the share of the element's radiative
    # rate (for reference), the production cross-section under each source
    # line, the attenuation in every material, the detector efficiency and
    # escape fractions.
    w("const FluorLine kFluorLines[] = {\n")
    for z, lines, origin in ELEMENTS:
        produced = [(name, line, [produced_by(z, line, e) for e, _ in gammas])
                    for name, line in lines]
        strongest = max(max(p) for _, _, p in produced)
        for name, line, production in produced:
            if max(production) < MIN_LINE_FRACTION * strongest:
                continue
            e = xrl.LineEnergy(z, line)
            rate = xrl.RadRate(z, line)
            w('    {"%s-%s", %d, Origin::%s, %s, %s, %s,\n     %s, %s, %s},\n'
              % (SYMBOL[z], name, z, origin.capitalize(), fmt(e * 1000.0), fmt(rate), row(production),
                 row(materials_at(e)), fmt(efficiency(e)), row(escape_fractions(e))))
    w("};\n")
    w("constexpr int kFluorLineCount = static_cast<int>(sizeof kFluorLines / sizeof kFluorLines[0]);\n\n")

    # Fillers and substrate elements: the mass fraction of the element in the
    # compound a property names (fillers) and the substrate's share of each
    # element that gives lines.
    w("constexpr int kFillerZ[kFillers] = {%s};\n" % ", ".join(str(f[2]) for f in FILLERS))
    w("constexpr double kFillerFraction[kFillers] = %s;  // g of element per g of compound\n"
      % row([xrl.CompoundParser(c)["massFractions"][xrl.CompoundParser(c)["Elements"].index(z)]
             for _, c, z in FILLERS]))
    w("constexpr double kSubstrateFraction[kSubstrates][2] = {%s};  // g of Ca, Fe per g\n"
      % ", ".join(row([sum(wt * (xrl.CompoundParser(c)["massFractions"][xrl.CompoundParser(c)["Elements"].index(z)]
                                  if z in xrl.CompoundParser(c)["Elements"] else 0.0) for c, wt in m)
                       for z in (20, 26)]) for _, m, _ in SUBSTRATES))
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
