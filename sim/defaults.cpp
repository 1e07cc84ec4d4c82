// A plausible instrument: an 8192-channel spectrum of 20 eV per channel, a
// CdTe detector of 300 eV at 5.9 keV, a Co-57 source, a lead threshold of
// 1.0 mg/cm2. The algorithm parameters are carried, not interpreted, except
// those the detection, the calibration and the accuracy check use (see
// sim/README.md): the references, their concentrations, the decay and the
// confidence.
#include "defaults.h"

#include "detection.h"
#include "instrument.h"
#include "physics.h"

#include <cmath>
#include <initializer_list>
#include <utility>

using corvane::List;
using corvane::TimeDate;
using corvane::TimePeriod;
using corvane::Tuple;

namespace zelsim {

namespace {

// Builds the records the simulated instrument starts from: its characteristics, its configuration
// and the simulator's own settings. Most values are plain constants, but the reference intensities
// are computed by running the physics model and the peak extraction on bare samples of known lead,
// so they agree with the spectra that model gives. Those results are cached in g_references and
// depend on g_rate_scale. set_default_rate_scale therefore has to come before
// default_configuration if the configuration is to carry rates for that scale; acquisition and
// algorithm both read the same cache.
constexpr int64_t kSourceDate = 1767225600;       // 2026-01-01 00:00:00 UTC
constexpr int64_t kCalibrationDate = 1782864000;  // 2026-07-01 00:00:00 UTC
constexpr double kCo57DecayPerDay = 0.0025512;    // ln 2 / 271.7 days

// The net rates (per live second, at the source's date) of the detection's
// L and K groups and of L-alpha and L-beta alone, for a bare sample.
struct Net {
    double l = 0.0, k = 0.0, la = 0.0, lb = 0.0;
};
// Multiplies the nominal source activity in net_rates. The cached references are valid for one
// value of it only, so a change must also clear g_references_made.
double g_rate_scale = 1.0;

// Computes the expected rate of each channel for a bare sample with `lead` mg/cm2, then takes the
// net of each group and peak out of that spectrum. The rates are expected values, not random
// counts, so the same arguments and scale give the same result.
Net net_rates(double lead) {
    static const Geometry geometry;
    Source source;
    source.activity_bq = kNominalActivityBq * g_rate_scale;
    Sample sample;
    sample.lead = lead;
    // The same scale serves to make the spectrum and to find the lines in it; with two different
    // ones the peak windows would miss their lines.
    const Scale scale{kPhysicalEvPerChannel, kPhysicalOffsetEv};
    const std::vector<double> rates = expected_rates(scale, geometry, source, sample);
    Net n;
    n.l = l_group(rates, scale, geometry.resolution_ev).net;
    n.k = k_group(rates, scale, geometry.resolution_ev).net;
    n.la = net_peak(rates, scale, geometry.resolution_ev, line_energy("Pb-La1")).net;
    n.lb = net_peak(rates, scale, geometry.resolution_ev, line_energy("Pb-Lb1")).net;
    return n;
}

// The reference points of the response: low and high L, low and high K, the
// reference sample and the check sample.
constexpr double kLowL = 0.3, kHighL = 3.0, kLowK = 0.5, kHighK = 5.0, kReference = 1.0, kCheck = 1.0;
// One simulated sample for each constant above. Those constants are also written into the
// configuration as concentrations (kLowL as CrefB_L, for instance), so changing one moves the rate
// and its concentration together.
struct References {
    Net low_l, high_l, low_k, high_k, reference, check;
};
References g_references;
bool g_references_made = false;
// Simulates the six samples on the first call and returns the cached set afterwards. The result
// refers to the shared object, so a reference held across set_default_rate_scale shows the new
// rates.
const References& references() {
    if (!g_references_made) {
        g_references = {net_rates(kLowL), net_rates(kHighL), net_rates(kLowK),
                        net_rates(kHighK), net_rates(kReference), net_rates(kCheck)};
        g_references_made = true;
    }
    return g_references;
}

// The joined string is a temporary that lives until the Tuple constructor has returned, so passing
// its c_str() is valid.
Tuple make(const char* cls) { return Tuple((std::string("com::sarvel::zel::") + cls).c_str()); }

// Rounds to the nearest microsecond, since the cast alone would cut towards zero; the half takes
// the sign of `s` so that negative values round alike. 0.25 becomes 250000 us, that is 0 s and
// 250000 us; 3.0 becomes 3 s and 0 us.
TimePeriod seconds(double s) {
    const auto us = static_cast<int64_t>(s * 1e6 + (s < 0 ? -0.5 : 0.5));
    return TimePeriod(us / 1000000, us % 1000000, false);
}

void reals(Tuple& t, std::initializer_list<std::pair<const char*, double>> fields) {
    for (const auto& f : fields) t.set_double(f.first, f.second);
}
void durations(Tuple& t, std::initializer_list<std::pair<const char*, double>> fields) {
    for (const auto& f : fields) t.set_time_period(f.first, seconds(f.second));
}
void flags(Tuple& t, std::initializer_list<std::pair<const char*, bool>> fields) {
    for (const auto& f : fields) t.set_bool(f.first, f.second);
}

// Used for both the characteristics and the stored calibration, which get the same rate and date
// and so describe one source.
Tuple source_activity(double rate, int64_t date) {
    Tuple t = make("SourceActivity");
    t.set_double("sourceDecayRate", rate);
    t.set_time_date("sourceActivityDate", TimeDate(date));
    return t;
}

Tuple version(const char* component, const char* text) {
    Tuple t = make("Version");
    t.set_astring("componentName", component);
    t.set_astring("version", text);
    return t;
}

Tuple data_set(const char* name, int max) {
    Tuple t = make("DataSetConfiguration");
    t.set_astring("name", name);
    t.set_int("sequenceMaxValue", max);
    return t;
}

// Builds from the inside out: each sub-record is filled before it is set into its parent. Keep
// that order, because a later change to the local tuple need not reach the parent.
Tuple acquisition() {
    Tuple calibration = make("CalibrationConfiguration");
    // minDuration may not exceed maxDuration, by the pairs in config_ranges.cpp.
    durations(calibration, {{"minDuration", 0.5}, {"maxDuration", 3.0}});
    calibration.set_int("peakChannelMinCount", 20);
    calibration.set_double("maxEvPerChannel", 25.0);
    calibration.set_int("peakWidthComputation", 1);
    calibration.set_int("halfSmoothingWidth", 3);

    Tuple result = make("CalibrationResult");
    const Scale physical{kPhysicalEvPerChannel, kPhysicalOffsetEv};
    // Channels are whole numbers, so the line's position is rounded to the nearest one and lies
    // within half a channel of the true place. The evChannel and offset set below come from the
    // same scale, which keeps channels, energies and scale consistent.
    result.set_int("channelPbLb", static_cast<int32_t>(std::lround(physical.channel(line_energy("Pb-Lb1")))));
    result.set_double("energyPbLb", line_energy("Pb-Lb1"));
    result.set_int("channelWKa", static_cast<int32_t>(std::lround(physical.channel(line_energy("W-Ka1")))));
    result.set_double("energyWKa", line_energy("W-Ka1"));
    result.set_tuple("sourceActivity", source_activity(kCo57DecayPerDay, kSourceDate));
    result.set_double("evChannel", physical.ev_per_channel);
    result.set_time_date("lastCalibrationDate", TimeDate(kCalibrationDate));
    result.set_double("offset", physical.offset_ev);

    const References& refs = references();
    Tuple reference = make("ReferenceInformation");
    // The intensities are those of the sample simulated at kReference, the concentration stored
    // beside them. Replacing one without the others would break the match.
    reals(reference, {{"leadConcentration", kReference}, {"leadLaIntensity", refs.reference.la},
                      {"leadLbIntensity", refs.reference.lb}});

    Tuple measure = make("MeasureConfiguration");
    // A number of its own: it equals kReference at present but does not follow it.
    measure.set_double("leadDetectionThreshold", 1.0);
    measure.set_tuple("calibration", result);
    measure.set_tuple("referenceInformation", reference);

    Tuple acq = make("AcqConfiguration");
    acq.set_time_period("frequency", seconds(0.25));
    acq.set_tuple("calibration", calibration);
    acq.set_tuple("measure", measure);
    return acq;
}

// Field names here are also keys in config_ranges.cpp, such as "algorithm.globals.conf". A renamed
// field would no longer match its row, and its bounds would stop applying without an error.
Tuple algorithm() {
    const References& refs = references();
    Tuple globals = make("AlgorithmGlobals");
    // The same date as sourceActivityDate, as t_0 is the same as lastCalibrationDate; each pair
    // shares one constant so that they cannot drift apart.
    globals.set_time_date("theta_0", TimeDate(kSourceDate));
    globals.set_time_date("t_0", TimeDate(kCalibrationDate));
    globals.set_time_period("t_1", seconds(3.0));
    // conf has to lie strictly between 0.5 and 1, so 1.0 would be refused.
    reals(globals, {{"A_0", 1.0}, {"seuil_regl", 1.0}, {"Compton_mini", 100.0}, {"conf", 0.95}});
    // The half-life in seconds: 271.7 days of 86400 s are 23474880 s. It has to agree with
    // kCo57DecayPerDay, which is ln 2 over the same 271.7 days.
    globals.set_time_period("T_demivie", seconds(271.7 * 86400.0));
    globals.set_double("Max_i_0Pb", 50.0);

    Tuple particularities = make("AlgorithmParticularities");
    reals(particularities, {{"LimPONEBaKalpha_0", 0.5}, {"LimPONEZnKalpha_0", 0.5}, {"LimZnKalpha_0", 2.0},
                            {"LimTiKalpha_0", 2.0}, {"Min_ip_ec", 0.1}, {"Max_ip_ec", 10.0}});

    Tuple l = make("AlgorithmXRaylinesL");
    // CrefB_L and CrefH_L are the concentrations at which low_l and high_l were simulated, 0.3 and
    // 3.0, and the low one may not exceed the high one.
    reals(l, {{"LimiteLalpha", 0.2},  {"ValeurLalphalimite", 0.1}, {"LimiteLbeta", 0.2}, {"ValeurLbetalimite", 0.1},
              {"LEL", 1.0},           {"LZN", 1.0},                {"LET", 1.0},         {"CrefB_L", kLowL},
              {"CrefH_L", kHighL},       {"EXP_A", 1.0},              {"EXP_B", 0.5},       {"RLbetaLalpha_lim", 0.8},
              {"RLbetaLalpha_lim_2", 1.2}, {"plage_L", 0.25},      {"booster_L1", 1.0},  {"booster_Lel", 1.0},
              {"booster_Lzn", 1.0},   {"booster_Lti", 1.0},        {"booster_Lec", 1.0}, {"C_L_max", 40.0}});
    flags(l, {{"P_K", false}});

    Tuple k = make("AlgorithmXRaylinesK");
    // CrefB_K and CrefH_K pair in the same way with low_k and high_k, at 0.5 and 5.0.
    reals(k, {{"LimiteKalpha", 0.5}, {"ValeurKalphalimite", 0.2}, {"KEL", 1.0}, {"KZN", 1.0}, {"KET", 1.0},
              {"KEC", 1.0}, {"CrefB_K", kLowK}, {"CrefH_K", kHighK}, {"plage_K", 0.5}, {"booster_K1", 1.0},
              {"booster_Kel", 1.0}, {"booster_Kzn", 1.0}, {"booster_Kti", 1.0}, {"booster_Kec", 1.0}});

    Tuple lb = make("AlgorithmXRaylinesLb");
    reals(lb, {{"Lb_EC", 1.0}, {"Lb_EL", 1.0}, {"Lb_ET", 1.0}, {"Lb_ZN", 1.0}, {"plage_Lb", 0.25},
               {"booster_Lb1", 1.0}, {"booster_Lb_ec", 1.0}, {"booster_Lb_el", 1.0}, {"booster_Lb_ti", 1.0},
               {"booster_Lb_zn", 1.0}});

    // The calibrated reference: reference times, then the intensities of
    // the low (B) and high (H) references, then the live-time fit.
    Tuple ref = make("AlgorithmCalibratedReference0");
    // Makes twelve names, from TrefB_s to TrefH_ec. Each duration must be above 0 to pass its
    // range.
    for (const char* side : {"B", "H"})
        for (const char* part : {"s", "p", "ti", "zn", "el", "ec"})
            ref.set_time_period(std::string("Tref") + side + "_" + part, seconds(3.0));
    const char* const low[] = {"Lalpha_refB_s_0",    "Lalpha_refB_p_0",    "Lalpha_refB_p_ti_0", "Lalpha_refB_p_zn_0",
                               "Lalpha_refB_p_el_0", "Lalpha_refB_p_ec_0", "Lbeta_refB_s_0",     "Lbeta_refB_p_0",
                               "Lbeta_refB_p_ti_0",  "Lbeta_refB_p_zn_0",  "Lbeta_refB_p_el_0",  "Lbeta_refB_p_ec_0",
                               "Kalpha_refB_p_0",    "Kalpha_refB_p_ti_0", "Kalpha_refB_p_zn_0", "Kalpha_refB_p_el_0",
                               "Kalpha_refB_p_ec_0"};
    // A common starting value for all the low intensities. The three that come from the simulation
    // are set again further down, so this loop has to run before that step.
    for (const char* name : low) ref.set_double(name, 120.0);
    reals(ref, {{"C_L_refH", kHighL}, {"C_K_refH", kHighK}});
    const char* const high[] = {"Lalpha_refH_p_0",    "Lalpha_refH_p_ti_0", "Lalpha_refH_p_zn_0", "Lalpha_refH_p_el_0",
                                "Lalpha_refH_s_0",    "Lalpha_refH_p_ec_0", "Lbeta_refH_s_0",     "Lbeta_refH_p_0",
                                "Lbeta_refH_p_ti_0",  "Lbeta_refH_p_zn_0",  "Lbeta_refH_p_el_0",  "Lbeta_refH_p_ec_0",
                                "Kalpha_refH_p_0",    "Kalpha_refH_p_ti_0", "Kalpha_refH_p_zn_0", "Kalpha_refH_p_el_0",
                                "Kalpha_refH_p_ec_0"};
    // Likewise for the high side, before the simulated values are set. There Lbeta gets l - la and
    // not the separate lb peak, so that Lalpha and Lbeta together add up to the net rate of the
    // whole L group.
    for (const char* name : high) ref.set_double(name, 1200.0);
    // The references the detection uses: the instrument's own.
    reals(ref, {{"Lalpha_refB_p_0", refs.low_l.la}, {"Lbeta_refB_p_0", refs.low_l.l - refs.low_l.la},
                {"Kalpha_refB_p_0", refs.low_k.k}, {"Lalpha_refH_p_0", refs.high_l.la},
                {"Lbeta_refH_p_0", refs.high_l.l - refs.high_l.la}, {"Kalpha_refH_p_0", refs.high_k.k}});
    durations(ref, {{"Lim1_tau", 0.05}, {"Lim2_tau", 0.2}});
    // Makes 24 names, from a_Bs1 to b_Bec2. The first letter chooses the value: 1.0 for an "a"
    // coefficient, 0.0 for a "b".
    for (const char* part : {"s", "p", "ti", "zn", "el", "ec"})
        for (const char* coefficient : {"a", "b"})
            for (const char* n : {"1", "2"})
                ref.set_double(std::string(coefficient) + "_B" + part + n, *coefficient == 'a' ? 1.0 : 0.0);

    Tuple checks = make("AlgorithmAccuracyChecks");
    checks.set_time_period("Trefvj_0", seconds(30.0));
    // Cvj_th and Lbeta_refvj_0 belong together: the second is the rate simulated at the first. It
    // is the L-beta peak alone, unlike the Lbeta references above, which are the L group less
    // L-alpha.
    reals(checks, {{"Lim_deriv_Cvj", 0.1}, {"Cvj_th", kCheck}, {"LimiteLbetavj", 0.2}, {"ValeurLbetavjlimite", 0.1},
                   {"Lbeta_refvj_0", refs.check.lb}, {"Cvj_ajust", 1.0}});

    Tuple choices = make("AlgorithmResultChoices");
    flags(choices, {{"bd_el", true}, {"bd_zn", true}, {"bd_ti", true}, {"bd_ec", false}});
    reals(choices, {{"Lalpha_0_limite", 0.2}, {"Lbeta_0_limite", 0.2}, {"Kalpha_0_limite", 0.5},
                    {"Kbeta_0_limite", 0.5}});

    Tuple livetime = make("AlgorithmLivetimeChecks");
    // Each interval starts where the one before it ends and is twice as long from the second on:
    // 0.5 to 1, 1 to 2, 2 to 4, 4 to 8, and then 8 to 16 s for Tau5.
    durations(livetime, {{"Tau1_t0", 0.5}, {"Tau1_t1", 1.0}, {"Tau2_t0", 1.0}, {"Tau2_t1", 2.0}, {"Tau3_t0", 2.0},
                         {"Tau3_t1", 4.0}, {"Tau4_t0", 4.0}, {"Tau4_t1", 8.0}});
    livetime.set_double("amort_1", 0.9);
    durations(livetime, {{"Tau5_t0", 8.0}, {"Tau5_t1", 16.0}});
    livetime.set_double("amort_2", 0.8);

    Tuple a = make("AlgorithmConfiguration");
    a.set_tuple("globals", globals);
    a.set_tuple("particularities", particularities);
    a.set_tuple("xRaylinesL", l);
    a.set_tuple("xRaylinesK", k);
    a.set_tuple("xRaylinesLb", lb);
    a.set_tuple("calibratedReference0", ref);
    a.set_tuple("accuracyChecks", checks);
    a.set_tuple("resultChoices", choices);
    a.set_tuple("livetimeChecks", livetime);
    return a;
}

}  // namespace

Tuple default_characteristics() {
    Tuple t = make("InstrumentCharacteristics");
    t.set_astring("dppSerialNumber", "DPP-SIM-0001");
    t.set_astring("serialNumber", "ZEL-SIM-0001");
    t.set_astring("sourceSupplier", "Simulated Sources");
    // Each minimum must not exceed its maximum; for the detector, -30 is below -20.
    reals(t, {{"minDetectorTemperature", -30.0}, {"maxDetectorTemperature", -20.0},
              {"minAcceleratingVoltage", 0.0}, {"maxAcceleratingVoltage", 0.0},  // an isotope source, no tube
              {"sourceNominalDecayRate", kCo57DecayPerDay}});
    t.set_tuple("sourceInitialActivity", source_activity(kCo57DecayPerDay, kSourceDate));
    // Resolution and angle are read from a default Geometry, the same one net_rates simulates
    // with, so the declared instrument is the one behind the reference rates.
    t.set_double("resolution", Geometry().resolution_ev);
    t.set_double("angle", Geometry().angle_deg);
    List<Tuple> versions;
    versions.push_back(version("server", "zel-sim 1.0.0"));
    versions.push_back(version("dpp", "6.08"));
    versions.push_back(version("detector", "CdTe-1mm"));
    versions.push_back(version("algorithm", "2.3"));
    versions.push_back(version("configuration", "1"));
    t.set_list_tuple("versions", versions);
    return t;
}

Tuple default_simulator() {
    Tuple t = make("Simulator");
    // Has to be one of the texts kChoices lists in config_ranges.cpp.
    t.set_astring("decisionRule", "interval");
    t.set_double("inconclusiveBand", 0.2);
    return t;
}

// Stores the scale, marks the cache stale and refills it at once, so the cost of the simulation
// falls here and not on the next default_configuration. Without clearing the flag, references()
// would go on returning rates for the old activity. Records built earlier keep the rates they were
// given.
void set_default_rate_scale(double rate_scale) {
    g_rate_scale = rate_scale;
    g_references_made = false;
    (void)references();
}

// Takes its intensities from the cache as it stands at the call, or fills it at the current scale,
// which is 1.0 if none was set.
Tuple default_configuration() {
    Tuple t = make("InstrumentConfiguration");
    t.set_int("version", 1);
    Tuple dpp = make("DPPConfiguration");
    dpp.set_list_astring("amptekConfig",
                         List<corvane::AString>{"channels=8192", "gain=4.0", "peaking_time_us=3.2",
                                                "threshold_percent=0.5", "pileup_rejection=on"});
    t.set_tuple("dpp", dpp);
    Tuple storage = make("StorageConfiguration");
    List<Tuple> sets;
    sets.push_back(data_set("measures", 100000));
    sets.push_back(data_set("calibrations", 1000));
    storage.set_list_tuple("dataSets", sets);
    t.set_tuple("storage", storage);
    t.set_tuple("acq", acquisition());
    t.set_tuple("algorithm", algorithm());
    return t;
}

}  // namespace zelsim
