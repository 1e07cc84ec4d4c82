// The configuration, read and written whole on both server paths: every
// field of the record against the tuple the server receives and serves, the
// list bounds, the fetch before a write, and failures of the server and of
// the middleware at chosen fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "zel_dotnet.h"
#include "fixture.h"
#include "records.h"

using namespace corvane;
using namespace rig;

namespace {

using R = InstrumentConfigurationRecord;

// ---- the record as the test knows it ------------------------------------

enum class Kind { Real, Integer, Flag, Duration, Date, TextList, DataSets };

// One field of the record down to its leaves; its path is also the path of
// its tuple field ("acq.measure.calibration.channelPbLb").
struct Leaf {
    // The path serves twice: it finds the leaf in this table, and its dotted parts name the nested
    // tuples and the final field in what the server sends or receives.
    std::string path;
    Kind kind;
    // The offset and size of the leaf in the record. The helpers copy and compare through it, so
    // they need no code for each member.
    Span span;
};
// The member path is both turned into text and used for the span, so the name of a leaf and its
// place in the record come from one spelling.
#define LEAF(kind, path) Leaf{#path, Kind::kind, RIG_SPAN(R, path)}

// Every leaf, in the order the record is written.
const std::vector<Leaf>& leaves() {
    // The order matters beyond documentation. expected_tuple appends fields in this order,
    // cut_from relies on it through that tuple, and distinct_record derives each value from the
    // index. Reading may take another order: the live-time checks are written with amort_1 between
    // Tau4_t1 and Tau5_t0, yet read with both dampings last.
    static const std::vector<Leaf> all = {
    LEAF(Integer, version),
    LEAF(TextList, dpp.amptekConfig),
    LEAF(DataSets, storage.dataSets),
    LEAF(Duration, acq.frequency),
    LEAF(Duration, acq.calibration.minDuration),
    LEAF(Duration, acq.calibration.maxDuration),
    LEAF(Integer, acq.calibration.peakChannelMinCount),
    LEAF(Real, acq.calibration.maxEvPerChannel),
    LEAF(Integer, acq.calibration.peakWidthComputation),
    LEAF(Integer, acq.calibration.halfSmoothingWidth),
    LEAF(Real, acq.measure.leadDetectionThreshold),
    LEAF(Integer, acq.measure.calibration.channelPbLb),
    LEAF(Real, acq.measure.calibration.energyPbLb),
    LEAF(Integer, acq.measure.calibration.channelWKa),
    LEAF(Real, acq.measure.calibration.energyWKa),
    LEAF(Real, acq.measure.calibration.sourceActivity.sourceDecayRate),
    LEAF(Date, acq.measure.calibration.sourceActivity.sourceActivityDate),
    LEAF(Real, acq.measure.calibration.evChannel),
    LEAF(Date, acq.measure.calibration.lastCalibrationDate),
    LEAF(Real, acq.measure.calibration.offset),
    LEAF(Real, acq.measure.referenceInformation.leadConcentration),
    LEAF(Real, acq.measure.referenceInformation.leadLaIntensity),
    LEAF(Real, acq.measure.referenceInformation.leadLbIntensity),
    LEAF(Date, algorithm.globals.theta_0),
    LEAF(Date, algorithm.globals.t_0),
    LEAF(Duration, algorithm.globals.t_1),
    LEAF(Real, algorithm.globals.A_0),
    LEAF(Real, algorithm.globals.seuil_regl),
    LEAF(Real, algorithm.globals.Compton_mini),
    LEAF(Real, algorithm.globals.conf),
    LEAF(Duration, algorithm.globals.T_demivie),
    LEAF(Real, algorithm.globals.Max_i_0Pb),
    LEAF(Real, algorithm.particularities.LimPONEBaKalpha_0),
    LEAF(Real, algorithm.particularities.LimPONEZnKalpha_0),
    LEAF(Real, algorithm.particularities.LimZnKalpha_0),
    LEAF(Real, algorithm.particularities.LimTiKalpha_0),
    LEAF(Real, algorithm.particularities.Min_ip_ec),
    LEAF(Real, algorithm.particularities.Max_ip_ec),
    LEAF(Real, algorithm.xRaylinesL.LimiteLalpha),
    LEAF(Real, algorithm.xRaylinesL.ValeurLalphalimite),
    LEAF(Real, algorithm.xRaylinesL.LimiteLbeta),
    LEAF(Real, algorithm.xRaylinesL.ValeurLbetalimite),
    LEAF(Real, algorithm.xRaylinesL.LEL),
    LEAF(Real, algorithm.xRaylinesL.LZN),
    LEAF(Real, algorithm.xRaylinesL.LET),
    LEAF(Real, algorithm.xRaylinesL.CrefB_L),
    LEAF(Real, algorithm.xRaylinesL.CrefH_L),
    LEAF(Real, algorithm.xRaylinesL.EXP_A),
    LEAF(Real, algorithm.xRaylinesL.EXP_B),
    LEAF(Real, algorithm.xRaylinesL.RLbetaLalpha_lim),
    LEAF(Real, algorithm.xRaylinesL.RLbetaLalpha_lim_2),
    LEAF(Real, algorithm.xRaylinesL.plage_L),
    LEAF(Real, algorithm.xRaylinesL.booster_L1),
    LEAF(Real, algorithm.xRaylinesL.booster_Lel),
    LEAF(Real, algorithm.xRaylinesL.booster_Lzn),
    LEAF(Real, algorithm.xRaylinesL.booster_Lti),
    LEAF(Real, algorithm.xRaylinesL.booster_Lec),
    LEAF(Real, algorithm.xRaylinesL.C_L_max),
    LEAF(Flag, algorithm.xRaylinesL.P_K),
    LEAF(Real, algorithm.xRaylinesK.LimiteKalpha),
    LEAF(Real, algorithm.xRaylinesK.ValeurKalphalimite),
    LEAF(Real, algorithm.xRaylinesK.KEL),
    LEAF(Real, algorithm.xRaylinesK.KZN),
    LEAF(Real, algorithm.xRaylinesK.KET),
    LEAF(Real, algorithm.xRaylinesK.KEC),
    LEAF(Real, algorithm.xRaylinesK.CrefB_K),
    LEAF(Real, algorithm.xRaylinesK.CrefH_K),
    LEAF(Real, algorithm.xRaylinesK.plage_K),
    LEAF(Real, algorithm.xRaylinesK.booster_K1),
    LEAF(Real, algorithm.xRaylinesK.booster_Kel),
    LEAF(Real, algorithm.xRaylinesK.booster_Kzn),
    LEAF(Real, algorithm.xRaylinesK.booster_Kti),
    LEAF(Real, algorithm.xRaylinesK.booster_Kec),
    LEAF(Real, algorithm.xRaylinesLb.Lb_EC),
    LEAF(Real, algorithm.xRaylinesLb.Lb_EL),
    LEAF(Real, algorithm.xRaylinesLb.Lb_ET),
    LEAF(Real, algorithm.xRaylinesLb.Lb_ZN),
    LEAF(Real, algorithm.xRaylinesLb.plage_Lb),
    LEAF(Real, algorithm.xRaylinesLb.booster_Lb1),
    LEAF(Real, algorithm.xRaylinesLb.booster_Lb_ec),
    LEAF(Real, algorithm.xRaylinesLb.booster_Lb_el),
    LEAF(Real, algorithm.xRaylinesLb.booster_Lb_ti),
    LEAF(Real, algorithm.xRaylinesLb.booster_Lb_zn),
    LEAF(Duration, algorithm.calibratedReference0.TrefB_s),
    LEAF(Duration, algorithm.calibratedReference0.TrefB_p),
    LEAF(Duration, algorithm.calibratedReference0.TrefB_ti),
    LEAF(Duration, algorithm.calibratedReference0.TrefB_zn),
    LEAF(Duration, algorithm.calibratedReference0.TrefB_el),
    LEAF(Duration, algorithm.calibratedReference0.TrefB_ec),
    LEAF(Duration, algorithm.calibratedReference0.TrefH_s),
    LEAF(Duration, algorithm.calibratedReference0.TrefH_p),
    LEAF(Duration, algorithm.calibratedReference0.TrefH_ti),
    LEAF(Duration, algorithm.calibratedReference0.TrefH_zn),
    LEAF(Duration, algorithm.calibratedReference0.TrefH_el),
    LEAF(Duration, algorithm.calibratedReference0.TrefH_ec),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refB_s_0),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refB_p_0),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refB_p_ti_0),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refB_p_zn_0),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refB_p_el_0),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refB_p_ec_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refB_s_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refB_p_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refB_p_ti_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refB_p_zn_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refB_p_el_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refB_p_ec_0),
    LEAF(Real, algorithm.calibratedReference0.Kalpha_refB_p_0),
    LEAF(Real, algorithm.calibratedReference0.Kalpha_refB_p_ti_0),
    LEAF(Real, algorithm.calibratedReference0.Kalpha_refB_p_zn_0),
    LEAF(Real, algorithm.calibratedReference0.Kalpha_refB_p_el_0),
    LEAF(Real, algorithm.calibratedReference0.Kalpha_refB_p_ec_0),
    LEAF(Real, algorithm.calibratedReference0.C_L_refH),
    LEAF(Real, algorithm.calibratedReference0.C_K_refH),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refH_p_0),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refH_p_ti_0),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refH_p_zn_0),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refH_p_el_0),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refH_s_0),
    LEAF(Real, algorithm.calibratedReference0.Lalpha_refH_p_ec_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refH_s_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refH_p_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refH_p_ti_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refH_p_zn_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refH_p_el_0),
    LEAF(Real, algorithm.calibratedReference0.Lbeta_refH_p_ec_0),
    LEAF(Real, algorithm.calibratedReference0.Kalpha_refH_p_0),
    LEAF(Real, algorithm.calibratedReference0.Kalpha_refH_p_ti_0),
    LEAF(Real, algorithm.calibratedReference0.Kalpha_refH_p_zn_0),
    LEAF(Real, algorithm.calibratedReference0.Kalpha_refH_p_el_0),
    LEAF(Real, algorithm.calibratedReference0.Kalpha_refH_p_ec_0),
    LEAF(Duration, algorithm.calibratedReference0.Lim1_tau),
    LEAF(Duration, algorithm.calibratedReference0.Lim2_tau),
    LEAF(Real, algorithm.calibratedReference0.a_Bs1),
    LEAF(Real, algorithm.calibratedReference0.a_Bs2),
    LEAF(Real, algorithm.calibratedReference0.b_Bs1),
    LEAF(Real, algorithm.calibratedReference0.b_Bs2),
    LEAF(Real, algorithm.calibratedReference0.a_Bp1),
    LEAF(Real, algorithm.calibratedReference0.a_Bp2),
    LEAF(Real, algorithm.calibratedReference0.b_Bp1),
    LEAF(Real, algorithm.calibratedReference0.b_Bp2),
    LEAF(Real, algorithm.calibratedReference0.a_Bti1),
    LEAF(Real, algorithm.calibratedReference0.a_Bti2),
    LEAF(Real, algorithm.calibratedReference0.b_Bti1),
    LEAF(Real, algorithm.calibratedReference0.b_Bti2),
    LEAF(Real, algorithm.calibratedReference0.a_Bzn1),
    LEAF(Real, algorithm.calibratedReference0.a_Bzn2),
    LEAF(Real, algorithm.calibratedReference0.b_Bzn1),
    LEAF(Real, algorithm.calibratedReference0.b_Bzn2),
    LEAF(Real, algorithm.calibratedReference0.a_Bel1),
    LEAF(Real, algorithm.calibratedReference0.a_Bel2),
    LEAF(Real, algorithm.calibratedReference0.b_Bel1),
    LEAF(Real, algorithm.calibratedReference0.b_Bel2),
    LEAF(Real, algorithm.calibratedReference0.a_Bec1),
    LEAF(Real, algorithm.calibratedReference0.a_Bec2),
    LEAF(Real, algorithm.calibratedReference0.b_Bec1),
    LEAF(Real, algorithm.calibratedReference0.b_Bec2),
    LEAF(Duration, algorithm.accuracyChecks.Trefvj_0),
    LEAF(Real, algorithm.accuracyChecks.Lim_deriv_Cvj),
    LEAF(Real, algorithm.accuracyChecks.Cvj_th),
    LEAF(Real, algorithm.accuracyChecks.LimiteLbetavj),
    LEAF(Real, algorithm.accuracyChecks.ValeurLbetavjlimite),
    LEAF(Real, algorithm.accuracyChecks.Lbeta_refvj_0),
    LEAF(Real, algorithm.accuracyChecks.Cvj_ajust),
    LEAF(Flag, algorithm.resultChoices.bd_el),
    LEAF(Flag, algorithm.resultChoices.bd_zn),
    LEAF(Flag, algorithm.resultChoices.bd_ti),
    LEAF(Flag, algorithm.resultChoices.bd_ec),
    LEAF(Real, algorithm.resultChoices.Lalpha_0_limite),
    LEAF(Real, algorithm.resultChoices.Lbeta_0_limite),
    LEAF(Real, algorithm.resultChoices.Kalpha_0_limite),
    LEAF(Real, algorithm.resultChoices.Kbeta_0_limite),
    LEAF(Duration, algorithm.livetimeChecks.Tau1_t0),
    LEAF(Duration, algorithm.livetimeChecks.Tau1_t1),
    LEAF(Duration, algorithm.livetimeChecks.Tau2_t0),
    LEAF(Duration, algorithm.livetimeChecks.Tau2_t1),
    LEAF(Duration, algorithm.livetimeChecks.Tau3_t0),
    LEAF(Duration, algorithm.livetimeChecks.Tau3_t1),
    LEAF(Duration, algorithm.livetimeChecks.Tau4_t0),
    LEAF(Duration, algorithm.livetimeChecks.Tau4_t1),
    LEAF(Real, algorithm.livetimeChecks.amort_1),
    LEAF(Duration, algorithm.livetimeChecks.Tau5_t0),
    LEAF(Duration, algorithm.livetimeChecks.Tau5_t1),
    LEAF(Real, algorithm.livetimeChecks.amort_2),
    };
    return all;
}

// A path that is not in the table fails the test and yields the first leaf, so the caller still
// gets a valid reference and the run continues with the failure reported.
const Leaf& leaf(const std::string& path) {
    for (const Leaf& l : leaves())
        if (l.path == path) return l;
    ADD_FAILURE() << "no leaf " << path;
    return leaves().front();
}

// The bytes that exchanges may change. Whatever lies outside these spans is a gap, which
// changed_gap_bytes checks against the pattern. The two lists count as one span each, so what
// happens inside their arrays needs checks of its own.
std::vector<Span> spans() {
    std::vector<Span> s;
    for (const Leaf& l : leaves()) s.push_back(l.span);
    return s;
}

// The class of the tuple at each path.
std::string class_of(const std::string& path) {
    // Keyed by the path of a group, with the empty path for the configuration itself. A new group
    // in the leaf table needs an entry here, or tuple_at fails the test when it creates that
    // group.
    static const std::map<std::string, std::string> classes = {
        {"", "InstrumentConfiguration"},
        {"dpp", "DPPConfiguration"},
        {"storage", "StorageConfiguration"},
        {"acq", "AcqConfiguration"},
        {"acq.calibration", "CalibrationConfiguration"},
        {"acq.measure", "MeasureConfiguration"},
        {"acq.measure.calibration", "CalibrationResult"},
        {"acq.measure.calibration.sourceActivity", "SourceActivity"},
        {"acq.measure.referenceInformation", "ReferenceInformation"},
        {"algorithm", "AlgorithmConfiguration"},
        {"algorithm.globals", "AlgorithmGlobals"},
        {"algorithm.particularities", "AlgorithmParticularities"},
        {"algorithm.xRaylinesL", "AlgorithmXRaylinesL"},
        {"algorithm.xRaylinesK", "AlgorithmXRaylinesK"},
        {"algorithm.xRaylinesLb", "AlgorithmXRaylinesLb"},
        {"algorithm.calibratedReference0", "AlgorithmCalibratedReference0"},
        {"algorithm.accuracyChecks", "AlgorithmAccuracyChecks"},
        {"algorithm.resultChoices", "AlgorithmResultChoices"},
        {"algorithm.livetimeChecks", "AlgorithmLivetimeChecks"},
    };
    const auto it = classes.find(path);
    EXPECT_NE(it, classes.end()) << path;
    return it == classes.end() ? std::string() : "com::sarvel::zel::" + it->second;
}
const std::string kDataSetClass = "com::sarvel::zel::DataSetConfiguration";

// Cuts at each dot and adds the rest after the loop, so a path without a dot gives one part.
// "acq.calibration.minDuration" gives "acq", "calibration" and "minDuration"; callers take the
// last as the field name and the ones before it as the way to its tuple.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t dot; (dot = path.find('.', from)) != std::string::npos; from = dot + 1)
        parts.push_back(path.substr(from, dot - from));
    parts.push_back(path.substr(from));
    return parts;
}

// The tuple at `path` below `root` (the path of a tuple, not of a leaf),
// made with its class where it is missing.
Tuple& tuple_at(Tuple& root, const std::vector<std::string>& parts, std::size_t depth) {
    // Descends one part at a time while the prefix grows with it, as class_of wants the whole
    // path. For "acq.measure.offset" split in three and a depth of 2, the prefix is "acq", then
    // "acq.measure", and the tuple of the measure is returned. A depth of 0 returns the root.
    Tuple* t = &root;
    std::string prefix;
    for (std::size_t i = 0; i < depth; ++i) {
        prefix += (i ? "." : "") + parts[i];
        const Symbol name(parts[i].c_str());
        // Asked before set_tuple, because that call creates the field when it is missing. A tuple
        // that was there already keeps the class name it has.
        const bool made = !t->has(name);
        t = &t->set_tuple(name);
        if (made) t->set_class_name(Symbol(class_of(prefix).c_str()));
    }
    return *t;
}

// The record's text fields are plain char pointers, while the tests fill them from literals and
// constant strings. The cast only fits the type: nothing may write through such a pointer.
char* text(const char* s) { return const_cast<char*>(s); }
// A text field as a test reads it; a field that still holds the byte
// pattern is not followed.
std::string str(const char* p) {
    // Null gets a visible text of its own, since a std::string must not be built from a null
    // pointer.
    if (!p) return "<null>";
    if (p == Patterned<R>::pattern_value<const char*>()) return "<pattern>";
    return p;
}

// Copies sizeof(T) bytes from the leaf's offset, so T has to match the leaf's kind: double,
// int32_t, int64_t or unsigned char. Flags are taken as unsigned char because a byte such as 0x80
// is no valid bool value.
template <class T>
T value_at(const R& r, const Span& s) {
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&r) + s.offset, sizeof v);
    return v;
}
// The counterpart of value_at, with the same demand on T: the size written is that of the value,
// not that of the span, so a wider type would run into the next field.
template <class T>
void put_at(R& r, const Span& s, T v) {
    std::memcpy(reinterpret_cast<unsigned char*>(&r) + s.offset, &v, sizeof v);
}

// Division and remainder both truncate toward zero, so the two parts never have opposite signs:
// -1500000 gives -1 second and -500000 microseconds, and -1 gives 0 seconds and -1 microsecond.
TimePeriod period(int64_t microseconds) {
    return TimePeriod(microseconds / 1000000, microseconds % 1000000, false);
}

// The DPP texts and data sets of the distinct record, and what reading them
// back stores.
const char* const kDppTexts[] = {"dpp-0", "", "dpp-2"};  // then a null slot, then "not sent"
struct DataSet {
    const char* name;
    int32_t sequenceMaxValue;
};
// The second entry has an empty name and a negative number. It separates an empty name, which is
// sent and takes an entry, from a null name, which ends the list.
const DataSet kDataSets[] = {{"set-0", 10}, {"", -11}, {"set-2", 12}, {"set-3", 13}};  // then a null name

// A record in which every field has a value of its own; the gaps and the
// bytes that are not exchanged hold what a host might leave there.
R distinct_record() {
    R r;
    // Pointers not set further down also hold these bytes and lead nowhere. Code that went on past
    // the null entry would first meet the "not sent" entry and then such a pointer.
    std::memset(&r, 0x5A, sizeof r);
    for (std::size_t i = 0; i < leaves().size(); ++i) {
        const Leaf& l = leaves()[i];
        const int64_t n = static_cast<int64_t>(i);
        // Values come from the leaf's index, so two leaves swapped by mistake show up as wrong
        // values. maxEvPerChannel has index 7 and gets 1007.25, whose quarter a double holds
        // exactly. peakWidthComputation, index 8, gets 108 and halfSmoothingWidth, index 9, gets
        // -109. Flags have just two values, so they alternate with the index.
        switch (l.kind) {
            case Kind::Real: put_at<double>(r, l.span, 1000.0 + n + 0.25); break;
            case Kind::Integer: put_at<int32_t>(r, l.span, static_cast<int32_t>((n % 2 ? -1 : 1) * (100 + n))); break;
            case Kind::Flag: put_at<unsigned char>(r, l.span, i % 2 ? 1 : 0); break;
            case Kind::Duration: put_at<int64_t>(r, l.span, (n % 3 ? 1 : -1) * (n * 1000003 + 500000)); break;
            case Kind::Date: put_at<int64_t>(r, l.span, 1500000000 + n * 86413); break;
            case Kind::TextList:
            case Kind::DataSets: break;
        }
    }
    // These replace the derived values with ones the tests can spell out: 2500000 microseconds is
    // a period of 2 seconds and 500000 microseconds, -1500000 one of -1 second and -500000
    // microseconds, and the flag is checked as true.
    r.acq.frequency = 2500000;
    r.acq.calibration.minDuration = -1500000;
    r.algorithm.xRaylinesL.P_K = true;
    // Three texts, a null in slot 3, then one more text in slot 4. The last one must stay out of
    // the list that is sent, which shows that the null ends the list rather than being skipped.
    for (int i = 0; i < 3; ++i) r.dpp.amptekConfig[i] = text(kDppTexts[i]);
    r.dpp.amptekConfig[3] = nullptr;
    r.dpp.amptekConfig[4] = text("not sent");
    for (int i = 0; i < 4; ++i) r.storage.dataSets[i] = {text(kDataSets[i].name), kDataSets[i].sequenceMaxValue};
    r.storage.dataSets[4] = {nullptr, 14};
    r.storage.dataSets[5] = {text("not sent"), 15};
    return r;
}

List<AString> text_list(char* const* slots) {
    List<AString> list;
    // The bound is tested before the slot, so a full array is not read past its end. An empty text
    // is not null and becomes an element of the list.
    for (int i = 0; i < ZEL_DPP_TEXT_CAPACITY && slots[i]; ++i) list.push_back(AString(slots[i]));
    return list;
}

Tuple data_set_tuple(const char* name, int32_t sequenceMaxValue) {
    Tuple t(kDataSetClass.c_str());
    t.set_astring("name", name);
    t.set_int("sequenceMaxValue", sequenceMaxValue);
    return t;
}

// A null name ends the list whatever number stands beside it: of the distinct record, four entries
// are taken and the one holding 14 is not. An entry with an empty name is kept.
List<Tuple> data_set_list(const DataSetConfigurationRecord* entries) {
    List<Tuple> list;
    for (int i = 0; i < ZEL_DATA_SET_CAPACITY && entries[i].name; ++i)
        list.push_back(data_set_tuple(entries[i].name, entries[i].sequenceMaxValue));
    return list;
}

// What writing `r` sends, field by field in the writing order.
Tuple expected_tuple(const R& r) {
    // Groups come into being when their first leaf is reached, so the leaf order fixes the order
    // of the groups as well as that of the fields in them. "acq" appears with its frequency, and
    // its "calibration" with minDuration.
    Tuple root(class_of("").c_str());
    for (const Leaf& l : leaves()) {
        const auto parts = split(l.path);
        Tuple& t = tuple_at(root, parts, parts.size() - 1);
        const Symbol name(parts.back().c_str());
        switch (l.kind) {
            case Kind::Real: t.set_double(name, value_at<double>(r, l.span)); break;
            case Kind::Integer: t.set_int(name, value_at<int32_t>(r, l.span)); break;
            // A flag counts as true for any byte other than 0, so 2 and 0x80 are sent as true.
            case Kind::Flag: t.set_bool(name, value_at<unsigned char>(r, l.span) != 0); break;
            case Kind::Duration: t.set_time_period(name, period(value_at<int64_t>(r, l.span))); break;
            case Kind::Date: t.set_time_date(name, TimeDate(value_at<int64_t>(r, l.span))); break;
            case Kind::TextList: t.set_list_astring(name, text_list(r.dpp.amptekConfig)); break;
            case Kind::DataSets: t.set_list_tuple(name, data_set_list(r.storage.dataSets)); break;
        }
    }
    return root;
}

// `t` without the tuple field at `path` (a leaf or a whole group).
Tuple without(Tuple t, const std::string& path) {
    const auto parts = split(path);
    tuple_at(t, parts, parts.size() - 1).remove(Symbol(parts.back().c_str()));
    return t;
}

// `t` in the same shape (classes, names, order, types) with other values in
// every field, down to the elements of its lists.
Tuple other_values(const Tuple& t) {
    // Rebuilds the tuple field by field in the stored order and changes each scalar by type: 7
    // more for an integer, 0.5 more for a real, the opposite for a flag, 3 seconds more for a
    // period, 60 for a date. Any of these found in what the library sends was therefore left over
    // from the server.
    Tuple out(t.class_name());
    for (std::size_t i = 0; i < t.field_count(); ++i) {
        const Symbol& n = t.field_name(i);
        switch (t.field_type(i)) {
            case Type::Int: out.set_int(n, t.get_int(n, 0) + 7); break;
            case Type::Double: out.set_double(n, t.get_double(n, 0.0) + 0.5); break;
            case Type::Bool: out.set_bool(n, !t.get_bool(n, false)); break;
            case Type::String: out.set_astring(n, "stale"); break;
            case Type::TimePeriod: {
                const TimePeriod p = t.get_time_period(n, TimePeriod());
                out.set_time_period(n, TimePeriod(p.seconds() + 3, p.microseconds(), p.flag()));
                break;
            }
            case Type::TimeDate: out.set_time_date(n, TimeDate(t.get_time_date(n, TimeDate()).epoch_seconds() + 60)); break;
            case Type::Tuple: {
                // Groups are handled by recursion, which also carries over their class names and
                // field order. Lists of tuples below keep their length and have each element
                // changed in the same way.
                Tuple sub;
                t.get_tuple(n, sub);
                out.set_tuple(n, other_values(sub));
                break;
            }
            case Type::TupleList: {
                List<Tuple> list, changed;
                t.get_list_tuple(n, list);
                for (const Tuple& e : std::as_const(list)) changed.push_back(other_values(e));
                out.set_list_tuple(n, changed);
                break;
            }
            case Type::StringList: out.set_list_astring(n, List<AString>{"stale"}); break;
            case Type::IntArray: out.set_array_int(n, Array<int>{7}); break;
            case Type::None: ADD_FAILURE() << "a field of no type"; break;
        }
    }
    // Guards the helper itself: were nothing changed, tests that look for stale server values
    // would pass without proving anything.
    EXPECT_NE(out, t);
    return out;
}

// `t` with the tuple that holds the leaf at `path` cut from that field on.
Tuple cut_from(Tuple t, const std::string& path) {
    // The fields after the cut are those stored later in the same tuple, not in the whole
    // configuration. Cutting at "algorithm.xRaylinesL.LZN" keeps the five fields from LimiteLalpha
    // to LEL and drops LZN up to P_K, while the other groups stay. Cutting at "version", the first
    // field of the root, empties the root.
    const auto parts = split(path);
    Tuple& holder = tuple_at(t, parts, parts.size() - 1);
    // The names are copied before anything is removed, because removing a field while going by
    // index would shift the ones after it.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < holder.field_count(); ++i) names.push_back(holder.field_name(i).str());
    const auto from = std::find(names.begin(), names.end(), parts.back());
    EXPECT_NE(from, names.end()) << path;
    for (auto it = from; it != names.end(); ++it) holder.remove(Symbol(it->c_str()));
    return t;
}

// A host's record filled beforehand with the byte pattern. Frees the texts
// the library hands over.
class HostRecord : public Patterned<R> {
public:
    // Keeps a copy of the record as it is before the library sees it. The destructor and the tests
    // compare with it to tell which pointers the library has put there.
    HostRecord() { std::memcpy(&before_, get(), sizeof before_); }
    ~HostRecord() {
        // A text is freed when its pointer differs from the one held before the call. Pattern
        // bytes, literals set by a test and nulls of a cleared record are equal to the copy and
        // are left alone.
        R& r = **this;
        for (int i = 0; i < ZEL_DPP_TEXT_CAPACITY; ++i) release(r.dpp.amptekConfig[i], before_.dpp.amptekConfig[i]);
        for (int i = 0; i < ZEL_DATA_SET_CAPACITY; ++i)
            release(r.storage.dataSets[i].name, before_.storage.dataSets[i].name);
    }
    const R& before() const { return before_; }
    // Texts of the caller's own in every text field.
    void set_caller_texts() {
        R& r = **this;
        for (int i = 0; i < ZEL_DPP_TEXT_CAPACITY; ++i) r.dpp.amptekConfig[i] = text("caller text");
        for (int i = 0; i < ZEL_DATA_SET_CAPACITY; ++i) r.storage.dataSets[i].name = text("caller set");
        before_ = r;
    }
    // Every byte zero, as a host clears a record before a read.
    void clear() {
        // Brings the copy up to date as well, so that a null replaced by a block of the library
        // counts as changed and is freed at the end.
        std::memset(get(), 0, sizeof(R));
        before_ = **this;
    }
    bool leaf_untouched(const std::string& path) const {
        const Span s = leaf(path).span;
        return untouched(s.offset, s.size);
    }

private:
    static void release(char*& field, char* was) {
        if (field != was) free_caller_text(field);
        // Putting the old pointer back leaves no field that points at a freed block.
        field = was;
    }
    R before_;
};

// Every scalar leaf of `got` equals that of `want`; `except` lists the
// leaves not compared.
void expect_scalars_equal(const R& got, const R& want, const std::vector<std::string>& except = {}) {
    // Compares the bytes of each leaf by itself, so gaps may differ and a failure names the leaf.
    // The two lists are left out because they hold pointers, which differ between records even
    // when the texts are the same.
    for (const Leaf& l : leaves()) {
        if (l.kind == Kind::TextList || l.kind == Kind::DataSets) continue;
        if (std::find(except.begin(), except.end(), l.path) != except.end()) continue;
        SCOPED_TRACE(l.path);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const unsigned char*>(&got) + l.span.offset,
                              reinterpret_cast<const unsigned char*>(&want) + l.span.offset, l.span.size),
                  0);
    }
}

// The DPP texts and data sets of distinct_record() as reading them back
// stores them: empty texts take no slot, an empty name keeps its pointer.
void expect_lists_read_back(const HostRecord& record) {
    // Expects a record read from distinct_record()'s configuration. The three texts sent were
    // "dpp-0", an empty one and "dpp-2"; the empty one takes no slot, so "dpp-2" moves up to slot
    // 1 and the slots from 2 on keep their pointers.
    const R& r = *record;
    EXPECT_EQ(str(r.dpp.amptekConfig[0]), "dpp-0");
    EXPECT_EQ(str(r.dpp.amptekConfig[1]), "dpp-2");
    for (int i = 2; i < ZEL_DPP_TEXT_CAPACITY; ++i) EXPECT_EQ(r.dpp.amptekConfig[i], record.before().dpp.amptekConfig[i]) << i;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("data set " + std::to_string(i));
        // The empty name leaves the pointer as it was, but the entry is still used: its number,
        // -11, is checked below like the others.
        if (i == 1)
            EXPECT_EQ(r.storage.dataSets[i].name, record.before().storage.dataSets[i].name);
        else
            EXPECT_EQ(str(r.storage.dataSets[i].name), kDataSets[i].name);
        EXPECT_EQ(r.storage.dataSets[i].sequenceMaxValue, kDataSets[i].sequenceMaxValue);
    }
    // From the fifth entry to the end of the storage record, checked as one run of bytes. The
    // fifth entry of the written record had a null name, so nothing may arrive here.
    const std::size_t after = offsetof(R, storage.dataSets) + 4 * sizeof(DataSetConfigurationRecord);
    EXPECT_TRUE(record.untouched(after, offsetof(R, storage) + sizeof(StorageConfigurationRecord) - after));
}

using SetConfiguration = int32_t(ZEL_CALL*)(R);
using GetConfiguration = int32_t(ZEL_CALL*)(R*);

// Runs each test once for each server path it is instantiated with. The functions are called
// through pointers looked up by export name, and the setter takes the whole record by value.
class Configuration : public ServerFixture, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        set_ = reinterpret_cast<SetConfiguration>(exported("zel_set_configuration"));
        get_ = reinterpret_cast<GetConfiguration>(exported("zel_get_configuration"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can call through
        // both pointers without checking them.
        ASSERT_NE(set_, nullptr);
        ASSERT_NE(get_, nullptr);
    }

    // Both servers are told, whichever path the test runs on. Tests that loop over cases call it
    // first, since sent() accepts exactly two recorded calls and those of an earlier case would
    // add to them.
    void forget() {
        local_->forget();
        scripted_->forget();
    }

    // The configuration the server received in the set call, after the
    // fetch that precedes it.
    Tuple sent() const {
        const auto calls = seen(GetParam());
        EXPECT_EQ(calls.size(), 2u);
        Tuple t;
        // Returns an empty tuple when the count is wrong, so the entries below are not read out of
        // range. The expectation above has already failed the test by then.
        if (calls.size() != 2) return t;
        EXPECT_EQ(calls[0].operation, "getZELConfiguration");
        EXPECT_EQ(calls[1].operation, "setZELConfiguration");
        calls[1].arguments.get_tuple("configuration", t);
        return t;
    }

    // The scripted answer serves both a plain read and the fetch that goes before a write, so a
    // test of writing can use it to decide what the server held beforehand.
    void serve(const Tuple& configuration, int32_t status = 0) {
        reply("getZELConfiguration", "configuration", configuration, status);
    }

    SetConfiguration set_ = nullptr;
    GetConfiguration get_ = nullptr;
};

// For tests that make sense or are scripted on the remote path alone; being a class of its own, it
// is instantiated without the in-process path.
class ConfigurationRemote : public Configuration {};

std::string describe(const Tuple& got, const Tuple& want) {
    return "got:      " + got.to_string() + "\nexpected: " + want.to_string();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothPaths, Configuration, ::testing::Values(Path::Remote, Path::InProcess), path_name);
INSTANTIATE_TEST_SUITE_P(Remote, ConfigurationRemote, ::testing::Values(Path::Remote), path_name);

TEST_P(Configuration, EveryFieldCrossesBothWaysAndNoGapIsWritten) {
    connect(GetParam());
    const R distinct = distinct_record();
    // No configuration has been served here, so the fetch brings no fields of the server's, and
    // what is sent must consist of the record's fields and nothing else.
    EXPECT_EQ(set_(distinct), 0);
    const Tuple sent = this->sent();
    const Tuple expected = expected_tuple(distinct);
    EXPECT_EQ(sent, expected) << describe(sent, expected);
    if (GetParam() == Path::Remote) {
        const auto requests = scripted_->requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].fields, (std::vector<FieldInfo>{{"configuration", Type::Tuple, true}}));
    }

    // A few values the way the server sees them.
    Tuple acq, calibration, lines, dpp;
    sent.get_tuple("acq", acq);
    acq.get_tuple("calibration", calibration);
    // These values are written out by hand rather than taken from expected_tuple, so a mistake
    // shared by the helpers and the library would still show.
    EXPECT_EQ(acq.get_time_period("frequency", TimePeriod()), TimePeriod(2, 500000, false));
    EXPECT_EQ(calibration.get_time_period("minDuration", TimePeriod()), TimePeriod(-1, -500000, false));
    Tuple algorithm;
    sent.get_tuple("algorithm", algorithm);
    algorithm.get_tuple("xRaylinesL", lines);
    EXPECT_EQ(lines.type_of("P_K"), Type::Bool);
    EXPECT_TRUE(lines.get_bool("P_K", false));
    sent.get_tuple("dpp", dpp);
    List<AString> texts;
    dpp.get_list_astring("amptekConfig", texts);
    // The null in slot 3 ended the list after "dpp-0", the empty text and "dpp-2"; the text in
    // slot 4 was not sent.
    EXPECT_EQ(texts.size(), 3u);

    // The tuple just sent is now what the server holds. Reading it back into a patterned record
    // must give the first record's scalars again, which checks both directions against each other.
    forget();
    serve(sent);
    HostRecord record;
    EXPECT_EQ(get_(record.get()), 0);
    expect_scalars_equal(*record, distinct);
    expect_lists_read_back(record);
    EXPECT_EQ(changed_gap_bytes(record.bytes(), sizeof(R), spans(), kPattern), std::vector<std::size_t>{});
    EXPECT_TRUE(record.untouched(offsetof(R, acq.reserved), 16));
    EXPECT_TRUE(record.guard_untouched());
}

TEST_P(Configuration, TheServersOtherTopLevelFieldsGoBackAndTheGroupsAreRebuilt) {
    connect(GetParam());
    // The fetched configuration mixes fields the record knows with others it does not, at the top
    // level and inside two groups. The former must take the record's values, and the latter
    // survive at the top level but not in a group: "site" stays, "firmware" and "unknownParameter"
    // go.
    Tuple fetched(class_of("").c_str());
    fetched.set_int("first", 1);
    fetched.set_int("version", 77);
    Tuple old_dpp(class_of("dpp").c_str());
    old_dpp.set_astring("firmware", "old");
    fetched.set_tuple("dpp", old_dpp);
    fetched.set_astring("site", "kept");
    Tuple old_algorithm(class_of("algorithm").c_str());
    old_algorithm.set_double("unknownParameter", 4.5);
    fetched.set_tuple("algorithm", old_algorithm);
    fetched.set_double("last", 2.5);
    serve(fetched);

    const R distinct = distinct_record();
    EXPECT_EQ(set_(distinct), 0);
    const Tuple full = expected_tuple(distinct);
    Tuple group;
    Tuple expected(class_of("").c_str());
    expected.set_int("first", 1);
    // The record's 100 replaces the server's 77, and the field keeps its second place rather than
    // moving to the end.
    expected.set_int("version", full.get_int("version", 0));
    full.get_tuple("dpp", group);
    expected.set_tuple("dpp", group);
    expected.set_astring("site", "kept");
    full.get_tuple("algorithm", group);
    expected.set_tuple("algorithm", group);
    expected.set_double("last", 2.5);
    // The server had neither of these groups, so they come after its last field, in the order the
    // record is written.
    for (const char* appended : {"storage", "acq"}) {
        full.get_tuple(appended, group);
        expected.set_tuple(appended, group);
    }
    const Tuple sent = this->sent();
    EXPECT_EQ(sent, expected) << describe(sent, expected);
}

// A group the server sent with the record's names is written over in
// place only when they come in the writing order; in another order, or
// with a field of another type, the group is rebuilt: either way what is
// sent is the record's, in the record's order, with none of the server's
// values.
TEST_P(Configuration, GroupsAreSentInTheRecordsOrderWhateverOrderTheServerSent) {
    connect(GetParam());
    const R distinct = distinct_record();
    const Tuple full = expected_tuple(distinct);
    // Starts from a configuration in which each field differs from the record's, so that a value
    // left over from the fetch makes the comparison below fail.
    Tuple fetched = other_values(full);
    Tuple& moved = fetched.set_tuple("algorithm").set_tuple("xRaylinesL");
    {
        const Symbol first = moved.field_name(0);
        ASSERT_EQ(moved.field_type(0), Type::Double);
        // The field is taken out and set again with the same value, which moves it to the end.
        // Thus the names and types of this group still match the record's and its order alone does
        // not.
        const double v = moved.get_double(first, 0.0);
        ASSERT_TRUE(moved.remove(first));
        moved.set_double(first, v);  // now the last field
    }
    Tuple& retyped = fetched.set_tuple("algorithm").set_tuple("livetimeChecks");
    retyped.set_astring(retyped.field_name(0), "another type, same place");
    Tuple& same = fetched.set_tuple("acq");  // this one in the record's shape
    // The group matches the record in names, order and types, but not in class. The expected tuple
    // has the record's class, so the server's must not be sent back.
    same.set_tuple("measure").set_class_name("test.OtherClass");
    serve(fetched);
    EXPECT_EQ(set_(distinct), 0);
    const Tuple sent = this->sent();
    EXPECT_EQ(sent, full) << describe(sent, full);
}

// Without the fetch the server's own fields would be lost on a write, so a negative status stops
// there: it is returned as it came and no set call follows.
TEST_P(Configuration, ARefusedFetchSendsNothing) {
    connect(GetParam());
    for (int32_t status : {-1, -1000}) {
        SCOPED_TRACE(status);
        forget();
        answer("getZELConfiguration", status);
        EXPECT_EQ(set_(distinct_record()), status);
        EXPECT_EQ(calls_received(), 1u) << "only the fetch reached the server";
    }
}

TEST_P(ConfigurationRemote, ARefusedReadGivesZerosAndKeepsTheCallersTexts) {
    connect(GetParam());
    // The refusal comes with a complete configuration on purpose. The zeros checked below then
    // show that a negative status keeps its values from being used.
    serve(expected_tuple(distinct_record()), -2);
    HostRecord record;
    record.set_caller_texts();
    EXPECT_EQ(get_(record.get()), -2);
    R zeros = *record;
    std::memset(&zeros, 0, sizeof zeros);
    expect_scalars_equal(*record, zeros);
    for (int i = 0; i < ZEL_DPP_TEXT_CAPACITY; ++i) EXPECT_EQ(record->dpp.amptekConfig[i], record.before().dpp.amptekConfig[i]);
    // Compares the whole storage record, numbers included: the data sets are left as they were,
    // while the scalar fields are cleared.
    EXPECT_EQ(std::memcmp(&record->storage, &record.before().storage, sizeof(StorageConfigurationRecord)), 0);
    EXPECT_EQ(changed_gap_bytes(record.bytes(), sizeof(R), spans(), kPattern), std::vector<std::size_t>{});
}

// The answer is 2 without any request, so the null pointer is noticed before the server is asked.
TEST_P(Configuration, ANullRecordAsksNothingAndFails) {
    connect(GetParam());
    EXPECT_EQ(zel_get_configuration(nullptr), 2);
    EXPECT_EQ(calls_received(), 0u);
}

TEST_P(Configuration, WithoutAServerNothingIsWrittenOrSentAndTheExportsFail) {
    // With no server bound, the reading export must leave the record byte for byte as it was,
    // unlike a refused read, which clears the scalars.
    publish(GetParam());  // published, never bound
    HostRecord record;
    EXPECT_EQ(get_(record.get()), 2);
    EXPECT_TRUE(record.untouched(0, sizeof(R)));
    EXPECT_EQ(set_(distinct_record()), 2);
    EXPECT_EQ(calls_received(), 0u);
}

TEST_P(ConfigurationRemote, AFailedExchangeGivesTwo) {
    // Here the middleware raises instead of delivering a status. The export turns that into 2 and
    // does not touch the record, whereas a refusal by the server is returned as its own negative
    // number.
    connect(GetParam());
    Answer broken;
    broken.raise = -1010;
    scripted_->script("getZELConfiguration", broken);
    HostRecord record;
    EXPECT_EQ(get_(record.get()), 2);
    EXPECT_TRUE(record.untouched(0, sizeof(R)));
    forget();
    scripted_->script("getZELConfiguration", broken);
    EXPECT_EQ(set_(distinct_record()), 2);
    const auto calls = seen(GetParam());
    ASSERT_EQ(calls.size(), 1u) << "nothing is sent after a failed fetch";
    EXPECT_EQ(calls[0].operation, "getZELConfiguration");
}

// ---- lists ----------------------------------------------------------------

TEST_P(Configuration, WritingTakesTextsAndDataSetsUpToTheBoundOrTheFirstNull) {
    connect(GetParam());
    struct Case {
        const char* name;
        int null_text;  // slot of the first null text, or -1
        int null_set;   // entry of the first null name, or -1
        int texts_sent, sets_sent;
    };
    // A null at index n must leave n elements, since the ones before it are sent: slot 3 gives 3
    // texts and entry 7 gives 7 data sets. Without a null the capacity is the limit, and a null in
    // the first place sends an empty list.
    const Case cases[] = {
        {"every slot and entry", -1, -1, ZEL_DPP_TEXT_CAPACITY, ZEL_DATA_SET_CAPACITY},
        {"null in the middle", 3, 7, 3, 7},
        {"null first", 0, 0, 0, 0},
        {"null last", ZEL_DPP_TEXT_CAPACITY - 1, ZEL_DATA_SET_CAPACITY - 1, ZEL_DPP_TEXT_CAPACITY - 1,
         ZEL_DATA_SET_CAPACITY - 1},
    };
    std::vector<std::string> names;
    // The records hold pointers into these strings, so the list is filled completely before the
    // first pointer is taken and outlives the calls. Texts use the first names and data sets those
    // that follow, so a slot taken for an entry, or the reverse, would show.
    for (int i = 0; i < 2 * ZEL_DPP_TEXT_CAPACITY; ++i) names.push_back("t" + std::to_string(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forget();
        R r = distinct_record();
        // Past the last slot and entry lie other fields (the first data set's
        // name, then the gap before the acquisition): they must not be taken
        // for more texts or entries.
        for (int i = 0; i < ZEL_DPP_TEXT_CAPACITY; ++i) r.dpp.amptekConfig[i] = text(names[i].c_str());
        for (int i = 0; i < ZEL_DATA_SET_CAPACITY; ++i)
            r.storage.dataSets[i] = {text(names[ZEL_DPP_TEXT_CAPACITY + i].c_str()), i};
        // The nulls are set after the arrays were filled, so valid texts and names still lie
        // beyond them and would be sent if the null were skipped.
        if (c.null_text >= 0) r.dpp.amptekConfig[c.null_text] = nullptr;
        if (c.null_set >= 0) r.storage.dataSets[c.null_set].name = nullptr;
        EXPECT_EQ(set_(r), 0);
        const Tuple sent = this->sent();
        Tuple dpp, storage;
        sent.get_tuple("dpp", dpp);
        sent.get_tuple("storage", storage);
        // The type is checked in each case, the empty one too: a list without elements is still
        // sent as a list and not left out.
        EXPECT_EQ(dpp.type_of("amptekConfig"), Type::StringList);
        EXPECT_EQ(storage.type_of("dataSets"), Type::TupleList);
        List<AString> texts;
        List<Tuple> sets;
        dpp.get_list_astring("amptekConfig", texts);
        storage.get_list_tuple("dataSets", sets);
        // Fatal, because the loops below index the lists up to the expected counts.
        ASSERT_EQ(texts.size(), static_cast<std::size_t>(c.texts_sent));
        ASSERT_EQ(sets.size(), static_cast<std::size_t>(c.sets_sent));
        for (int i = 0; i < c.texts_sent; ++i) EXPECT_EQ(texts[i], names[i].c_str()) << i;
        for (int i = 0; i < c.sets_sent; ++i)
            EXPECT_EQ(sets[i], data_set_tuple(names[ZEL_DPP_TEXT_CAPACITY + i].c_str(), i)) << sets[i].to_string();
    }
}

// Follows one empty text both ways. It crosses to the server as the second of three, but on
// reading it is passed over, so "third" lands in slot 1 and slot 2 keeps the caller's pointer.
TEST_P(Configuration, EmptyTextsAreSentButTakeNoSlotOnReading) {
    connect(GetParam());
    R r = distinct_record();
    r.dpp.amptekConfig[0] = text("first");
    r.dpp.amptekConfig[1] = text("");
    r.dpp.amptekConfig[2] = text("third");
    r.dpp.amptekConfig[3] = nullptr;
    EXPECT_EQ(set_(r), 0);
    const Tuple sent = this->sent();
    Tuple dpp;
    sent.get_tuple("dpp", dpp);
    List<AString> texts;
    dpp.get_list_astring("amptekConfig", texts);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "");

    forget();
    serve(sent);
    HostRecord record;
    record.set_caller_texts();
    EXPECT_EQ(get_(record.get()), 0);
    EXPECT_EQ(str(record->dpp.amptekConfig[0]), "first");
    EXPECT_EQ(str(record->dpp.amptekConfig[1]), "third");
    EXPECT_EQ(record->dpp.amptekConfig[2], record.before().dpp.amptekConfig[2]);
}

TEST_P(Configuration, ReadingFillsSlotsAndEntriesUpToTheBoundAndKeepsTheRest) {
    connect(GetParam());
    struct Case {
        int texts_served, texts_stored;
        int sets_served, sets_stored;
    };
    // Each row gives the texts served and stored, then the data sets served and stored. Serving
    // 120 texts fills the 100 slots and 60 data sets the 50 entries; the surplus is dropped. The
    // rows with one list empty show that neither list depends on the other.
    const Case cases[] = {{120, 100, 60, 50}, {120, 100, 0, 0}, {0, 0, 60, 50},
                          {100, 100, 50, 50}, {3, 3, 2, 2}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.texts_served) + " texts, " + std::to_string(c.sets_served) + " data sets");
        Tuple served = expected_tuple(distinct_record());
        List<AString> texts;
        for (int i = 0; i < c.texts_served; ++i) texts.push_back(AString("text " + std::to_string(i)));
        // Called with a name alone, set_tuple gives access to the group already there, so only its
        // list is replaced and the rest of the configuration stays as built.
        served.set_tuple("dpp").set_list_astring("amptekConfig", texts);
        List<Tuple> sets;
        for (int i = 0; i < c.sets_served; ++i)
            sets.push_back(data_set_tuple(("set " + std::to_string(i)).c_str(), 1000 + i));
        served.set_tuple("storage").set_list_tuple("dataSets", sets);
        serve(served);
        HostRecord record;
        EXPECT_EQ(get_(record.get()), 0);
        for (int i = 0; i < ZEL_DPP_TEXT_CAPACITY; ++i) {
            if (i < c.texts_stored)
                EXPECT_EQ(str(record->dpp.amptekConfig[i]), "text " + std::to_string(i));
            else
                EXPECT_TRUE(record.untouched(offsetof(R, dpp.amptekConfig) + i * sizeof(char*), sizeof(char*))) << i;
        }
        for (int i = 0; i < ZEL_DATA_SET_CAPACITY; ++i) {
            const std::size_t at = offsetof(R, storage.dataSets) + i * sizeof(DataSetConfigurationRecord);
            if (i < c.sets_stored) {
                EXPECT_EQ(str(record->storage.dataSets[i].name), "set " + std::to_string(i));
                EXPECT_EQ(record->storage.dataSets[i].sequenceMaxValue, 1000 + i);
            } else {
                EXPECT_TRUE(record.untouched(at, sizeof(DataSetConfigurationRecord))) << i;
            }
        }
        // Nothing past either array: the gap after the storage keeps its bytes.
        EXPECT_EQ(changed_gap_bytes(record.bytes(), sizeof(R), spans(), kPattern), std::vector<std::size_t>{});
        // The acquisition comes after both lists in the leaf table; its value shows that reading
        // continues after a list that was too long.
        EXPECT_EQ(record->acq.frequency, distinct_record().acq.frequency);
    }
    // With the acquisition's first read failing, nothing overwrites what
    // lies after the data sets: an entry written past the last would show.
    Tuple served = expected_tuple(distinct_record());
    List<Tuple> sets;
    for (int i = 0; i < 60; ++i) sets.push_back(data_set_tuple(("set " + std::to_string(i)).c_str(), i));
    served.set_tuple("storage").set_list_tuple("dataSets", sets);
    serve(served);
    HostRecord record;
    // The frequency is the first field read of the acquisition, and a failure there ends that
    // whole record. Its bytes therefore keep the pattern, and an entry stored past the fiftieth
    // would be visible in them.
    fault::arm(fault::Op::Read, 1, "frequency");
    EXPECT_EQ(get_(record.get()), 0);
    // Zero pending faults proves that the armed one was met; otherwise the test could pass without
    // having made the read fail.
    EXPECT_EQ(fault::pending(), 0u);
    fault::reset();
    EXPECT_EQ(str(record->storage.dataSets[49].name), "set 49");
    // The stretch from the end of the storage record to the start of the algorithm, that is the
    // gap and the whole acquisition.
    const std::size_t after_storage = offsetof(R, storage) + sizeof(StorageConfigurationRecord);
    EXPECT_TRUE(record.untouched(after_storage, offsetof(R, algorithm) - after_storage));
}

// Data sets differ from DPP texts here: an empty or absent name leaves the caller's pointer but
// still uses up the entry, so the numbers 1 to 4 stay in entries 0 to 3 and "delta" is not moved
// up.
TEST_P(Configuration, ADataSetWithAnEmptyNameStillTakesItsEntry) {
    connect(GetParam());
    Tuple served = expected_tuple(distinct_record());
    List<Tuple> sets;
    sets.push_back(data_set_tuple("alpha", 1));
    sets.push_back(data_set_tuple("", 2));
    Tuple unnamed(kDataSetClass.c_str());
    unnamed.set_int("sequenceMaxValue", 3);  // no "name" at all
    sets.push_back(unnamed);
    sets.push_back(data_set_tuple("delta", 4));
    served.set_tuple("storage").set_list_tuple("dataSets", sets);
    serve(served);
    HostRecord record;
    record.set_caller_texts();
    EXPECT_EQ(get_(record.get()), 0);
    EXPECT_EQ(str(record->storage.dataSets[0].name), "alpha");
    EXPECT_EQ(record->storage.dataSets[1].name, record.before().storage.dataSets[1].name);
    EXPECT_EQ(record->storage.dataSets[2].name, record.before().storage.dataSets[2].name);
    EXPECT_EQ(str(record->storage.dataSets[3].name), "delta");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(record->storage.dataSets[i].sequenceMaxValue, i + 1) << i;
    EXPECT_EQ(std::memcmp(&record->storage.dataSets[4], &record.before().storage.dataSets[4],
                          sizeof(DataSetConfigurationRecord)),
              0);
}

// Read into a cleared record, an unnamed data set gets an empty text of its
// own: written back, the list does not end there and no data set is lost.
TEST_P(Configuration, UnnamedDataSetsReadIntoAClearedRecordAreAllWrittenBack) {
    connect(GetParam());
    Tuple served = expected_tuple(distinct_record());
    List<Tuple> sets;
    sets.push_back(data_set_tuple("A", 1));
    sets.push_back(data_set_tuple("", 2));
    Tuple unnamed(kDataSetClass.c_str());
    unnamed.set_int("sequenceMaxValue", 3);  // no "name" at all
    sets.push_back(unnamed);
    sets.push_back(data_set_tuple("C", 4));
    served.set_tuple("storage").set_list_tuple("dataSets", sets);
    serve(served);
    HostRecord record;
    // Cleared rather than patterned, because the rule depends on the field: an empty name stored
    // over a null pointer gets a block of its own, while over a non-null pointer the field is
    // kept.
    record.clear();
    EXPECT_EQ(get_(record.get()), 0);
    const char* const names[] = {"A", "", "", "C"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const char* name = record->storage.dataSets[i].name;
        EXPECT_NE(name, nullptr);
        if (name) {
            EXPECT_EQ(str(name), names[i]);
        }
        EXPECT_EQ(record->storage.dataSets[i].sequenceMaxValue, i + 1);
    }
    // The first entry not served stays null, and that null is what ends the list when the record
    // is written back.
    EXPECT_EQ(record->storage.dataSets[4].name, nullptr);

    forget();
    // The same record goes straight back. Had entry 1 kept a null name, the list would have ended
    // after "A" and three data sets would be missing.
    EXPECT_EQ(set_(*record), 0);
    Tuple storage;
    sent().get_tuple("storage", storage);
    List<Tuple> got;
    storage.get_list_tuple("dataSets", got);
    ASSERT_EQ(got.size(), 4u) << storage.to_string();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        AString name;
        // The data set that was served without a name returns with an empty one, so absent and
        // empty are no longer told apart after the round trip.
        got[i].get_astring("name", name);
        EXPECT_EQ(name, names[i]);
        EXPECT_EQ(got[i].get_int("sequenceMaxValue", -1), i + 1);
    }
}

// ---- absent groups and fields ---------------------------------------------

TEST_P(Configuration, AnAbsentGroupReadsAsDefaultsWhileTheOthersAreFilled) {
    connect(GetParam());
    struct Case {
        std::vector<std::string> removed;  // tuple fields taken out of what is served
        std::string defaulted;             // leaves under this path read as zero
    };
    // The second member is a prefix of leaf paths, not a group name.
    // "acq.measure.referenceInformation.leadL" covers the La and Lb intensities but not
    // leadConcentration, which is still served. The closing dot of the others limits them to the
    // leaves of that group.
    const Case cases[] = {
        {{"algorithm.xRaylinesK"}, "algorithm.xRaylinesK."},
        {{"acq.measure.referenceInformation.leadLaIntensity", "acq.measure.referenceInformation.leadLbIntensity"},
         "acq.measure.referenceInformation.leadL"},
        {{"algorithm.livetimeChecks.Tau1_t0", "algorithm.livetimeChecks.Tau1_t1", "algorithm.livetimeChecks.Tau2_t0",
          "algorithm.livetimeChecks.Tau2_t1", "algorithm.livetimeChecks.Tau3_t0", "algorithm.livetimeChecks.Tau3_t1",
          "algorithm.livetimeChecks.Tau4_t0", "algorithm.livetimeChecks.Tau4_t1", "algorithm.livetimeChecks.Tau5_t0",
          "algorithm.livetimeChecks.Tau5_t1", "algorithm.livetimeChecks.amort_1"},
         "algorithm.livetimeChecks."},
        {{"version"}, "version"},
        {{"acq"}, "acq."},
    };
    const R distinct = distinct_record();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaulted);
        Tuple served = expected_tuple(distinct);
        for (const std::string& path : c.removed) served = without(served, path);
        serve(served);
        HostRecord record;
        EXPECT_EQ(get_(record.get()), 0);
        // Begins with the full record and clears the leaves that were taken out, so one comparison
        // checks both the defaults and the fields that must still arrive. All bytes zero stands
        // for 0, 0.0, false and a zero duration or date alike.
        R want = distinct;
        std::vector<std::string> defaulted;
        for (const Leaf& l : leaves()) {
            if (l.path.compare(0, c.defaulted.size(), c.defaulted) != 0) continue;
            // The live-time case leaves this one field in place, to show that a group with nearly
            // all of its fields absent still delivers the one it has.
            if (l.path == "algorithm.livetimeChecks.amort_2") continue;  // still served
            defaulted.push_back(l.path);
            std::memset(reinterpret_cast<unsigned char*>(&want) + l.span.offset, 0, l.span.size);
        }
        // Catches a mistyped prefix, which would match no leaf and make the case check nothing
        // about defaults.
        EXPECT_FALSE(defaulted.empty());
        expect_scalars_equal(*record, want);
        expect_lists_read_back(record);
    }
}

// ---- failures of the middleware at one field ------------------------------

// A failure while reading one field ends the record that holds it: the
// fields read before it keep their new values, the rest keep the caller's
// bytes, and the enclosing record goes on with its next field.
TEST_P(Configuration, AFailingFieldEndsOnlyItsOwnRecordWhenReading) {
    connect(GetParam());
    struct Case {
        const char* field;
        // Which read of a field with that name is to fail, counted from 1. It is needed because
        // "calibration" names a field of the acquisition and another of the measure.
        unsigned nth;
        std::vector<std::string> kept;  // leaves (or, ending in '.', groups) that keep the pattern
    };
    const std::string cal = "acq.measure.calibration.";
    const std::string k = "algorithm.xRaylinesK.";
    const std::string lt = "algorithm.livetimeChecks.";
    // The kept leaves follow the reading order, not the order of the leaf table. When channelPbLb
    // fails, energyPbLb has already been read and is missing from the list, although the table has
    // it after the channel. A failure inside sourceActivity keeps one date and lets the
    // calibration result go on.
    const Case cases[] = {
        // The calibration result reads its lead energy before the channel.
        {"channelPbLb", 1,
         {cal + "channelPbLb", cal + "channelWKa", cal + "energyWKa", cal + "sourceActivity.sourceDecayRate",
          cal + "sourceActivity.sourceActivityDate", cal + "evChannel", cal + "lastCalibrationDate", cal + "offset"}},
        {"sourceActivityDate", 1, {cal + "sourceActivity.sourceActivityDate"}},
        {"KZN", 1,
         {k + "KZN", k + "KET", k + "KEC", k + "CrefB_K", k + "CrefH_K", k + "plage_K", k + "booster_K1",
          k + "booster_Kel", k + "booster_Kzn", k + "booster_Kti", k + "booster_Kec"}},
        // The live-time checks read every duration before the dampings.
        {"amort_1", 1, {lt + "amort_1", lt + "amort_2"}},
        {"Tau5_t1", 1, {lt + "Tau5_t1", lt + "amort_1", lt + "amort_2"}},
        {"bd_ti", 1,
         {"algorithm.resultChoices.bd_ti", "algorithm.resultChoices.bd_ec", "algorithm.resultChoices.Lalpha_0_limite",
          "algorithm.resultChoices.Lbeta_0_limite", "algorithm.resultChoices.Kalpha_0_limite",
          "algorithm.resultChoices.Kbeta_0_limite"}},
        // The acquisition's own "calibration" is the first of that name.
        // Its sub-tuple cannot be taken, so the acquisition ends there.
        {"calibration", 1, {"acq.calibration.", "acq.measure."}},
        // The measure's calibration result is the second: the measure ends
        // there, the acquisition has nothing after it.
        {"calibration", 2, {cal, "acq.measure.referenceInformation."}},
        // A group that cannot be taken ends the algorithm container.
        {"globals", 1, {"algorithm."}},
        {"accuracyChecks", 1,
         {"algorithm.accuracyChecks.", "algorithm.resultChoices.", "algorithm.livetimeChecks."}},
    };
    // An entry ending in a dot stands for all leaves below that group, any other for the one leaf
    // with exactly that path.
    auto is_kept = [](const std::vector<std::string>& kept, const std::string& path) {
        for (const std::string& k : kept)
            if (k == path || (k.back() == '.' && path.compare(0, k.size(), k) == 0)) return true;
        return false;
    };
    const R distinct = distinct_record();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " #" + std::to_string(c.nth));
        serve(expected_tuple(distinct));
        HostRecord record;
        // Armed after the served tuple has been built and dropped right after the call, so the
        // failure falls in the read being tested.
        fault::arm(fault::Op::Read, c.nth, c.field);
        // The failure of a single field does not show in the status: the export answers 0 although
        // part of the record was not filled.
        EXPECT_EQ(get_(record.get()), 0);
        EXPECT_EQ(fault::pending(), 0u) << "the fault did not fire";
        fault::reset();
        for (const Leaf& l : leaves()) {
            if (l.kind == Kind::TextList || l.kind == Kind::DataSets) continue;
            SCOPED_TRACE(l.path);
            // Checks both ways: the listed leaves keep the pattern, and each other scalar leaf
            // must have been written, so a failure that ended too much is noticed as well.
            EXPECT_EQ(record.leaf_untouched(l.path), is_kept(c.kept, l.path));
        }
        std::vector<std::string> kept;
        for (const Leaf& l : leaves())
            if (is_kept(c.kept, l.path)) kept.push_back(l.path);
        expect_scalars_equal(*record, distinct, kept);
        expect_lists_read_back(record);
    }
}

TEST_P(Configuration, AFailingListOrEntryEndsOnlyItselfWhenReading) {
    connect(GetParam());
    const R distinct = distinct_record();
    {
        SCOPED_TRACE("the DPP texts");
        serve(expected_tuple(distinct));
        HostRecord record;
        fault::arm(fault::Op::Read, 1, "amptekConfig");
        EXPECT_EQ(get_(record.get()), 0);
        EXPECT_EQ(fault::pending(), 0u);
        fault::reset();
        // The list is the one field of this group and it failed, so the group's bytes are all as
        // before. The storage, read next, must be filled nonetheless.
        EXPECT_TRUE(record.untouched(offsetof(R, dpp), sizeof(DPPConfigurationRecord)));
        EXPECT_EQ(str(record->storage.dataSets[0].name), "set-0");
        expect_scalars_equal(*record, distinct);
    }
    {
        SCOPED_TRACE("the second data set's number");
        serve(expected_tuple(distinct));
        HostRecord record;
        // The numbers are read entry by entry, so the second read of this name belongs to entry 1.
        // That entry keeps the pattern in its four bytes, and entries 2 and 3 are read as usual.
        fault::arm(fault::Op::Read, 2, "sequenceMaxValue");
        EXPECT_EQ(get_(record.get()), 0);
        EXPECT_EQ(fault::pending(), 0u);
        fault::reset();
        EXPECT_EQ(record->storage.dataSets[0].sequenceMaxValue, 10);
        EXPECT_TRUE(record.untouched(offsetof(R, storage.dataSets[1].sequenceMaxValue), 4));
        EXPECT_EQ(str(record->storage.dataSets[2].name), "set-2");
        EXPECT_EQ(record->storage.dataSets[2].sequenceMaxValue, 12);
        EXPECT_EQ(record->storage.dataSets[3].sequenceMaxValue, 13);
        expect_scalars_equal(*record, distinct);
    }
}

// A failure while writing one field ends the record that holds it; what it
// wrote so far is still put under its field, and the enclosing record goes
// on with its next field.
TEST_P(Configuration, AFailingFieldEndsOnlyItsOwnTupleWhenWriting) {
    connect(GetParam());
    const R distinct = distinct_record();
    const Tuple full = expected_tuple(distinct);
    Tuple second_set_unnamed = full;
    {
        // What remains when the name of the second data set fails: the name is written first, so
        // the entry loses its number too, but it stays in the list as an empty tuple of its class
        // and the two entries after it keep their places.
        List<Tuple>& sets = second_set_unnamed.set_tuple("storage").set_list_tuple("dataSets");
        sets[1] = Tuple(kDataSetClass.c_str());
    }
    struct Case {
        const char* field;
        unsigned nth;
        Tuple expected;
        bool top_level = false;  // ends the whole configuration
    };
    // The expected tuples follow the writing order. A failure at amort_1 also loses Tau5_t0 and
    // Tau5_t1, which are written after it, whereas the same failure on reading leaves them filled.
    // The failing group name "calibration" takes the measure with it, since the acquisition writes
    // that after it.
    const Case cases[] = {
        {"LZN", 1, cut_from(full, "algorithm.xRaylinesL.LZN")},
        {"sourceActivity", 1, cut_from(full, "acq.measure.calibration.sourceActivity")},
        {"sourceActivityDate", 1, cut_from(full, "acq.measure.calibration.sourceActivity.sourceActivityDate")},
        {"Tau3_t0", 1, cut_from(full, "algorithm.livetimeChecks.Tau3_t0")},
        {"amort_1", 1, cut_from(full, "algorithm.livetimeChecks.amort_1")},
        {"bd_zn", 1, cut_from(full, "algorithm.resultChoices.bd_zn")},
        // The acquisition's own "calibration", then the measure's.
        {"calibration", 1, cut_from(full, "acq.calibration")},
        {"calibration", 2, cut_from(full, "acq.measure.calibration")},
        {"name", 2, second_set_unnamed},
        {"dataSets", 1, cut_from(full, "storage.dataSets")},
        {"amptekConfig", 1, cut_from(full, "dpp.amptekConfig")},
        {"globals", 1, cut_from(full, "algorithm.globals")},
        {"version", 1, cut_from(full, "version"), true},
    };
    // From an empty fetch every group is built anew; from a fetch of the
    // record's own shape (other values) every group is written over in
    // place, and a failure must leave the same: no value the server sent
    // stays in a group. (A failure of the top level leaves the server's
    // later fields there, as it always did.)
    for (const bool over_own_shape : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " #" + std::to_string(c.nth) +
                         (over_own_shape ? ", over the record's own shape" : ", over an empty fetch"));
            if (over_own_shape && c.top_level) continue;
            forget();
            if (over_own_shape) serve(other_values(full));
            // Armed last, once the tuples of the test are built, so that the count begins with the
            // writes of the call being tested.
            fault::arm(fault::Op::Write, c.nth, c.field);
            // As on reading, the answer is 0: a field that could not be written shortens what is
            // sent but does not stop the sending.
            EXPECT_EQ(set_(distinct), 0);
            EXPECT_EQ(fault::pending(), 0u) << "the fault did not fire";
            fault::reset();
            const Tuple sent = this->sent();
            EXPECT_EQ(sent, c.expected) << describe(sent, c.expected);
        }
    }
}

// ---- flags ------------------------------------------------------------------

TEST_P(Configuration, FlagsCrossOneByteAtATime) {
    connect(GetParam());
    struct Case {
        unsigned char el, zn, ti, ec, p_k;
    };
    // The third case uses bytes other than 0 and 1. They must be sent as true, and come back as 1
    // rather than as the byte the host had stored.
    const Case cases[] = {{1, 0, 1, 0, 1}, {0, 1, 0, 1, 0}, {2, 0x80, 0xFF, 0, 0x10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.el) + "," + std::to_string(c.zn) + "," + std::to_string(c.ti) + "," +
                     std::to_string(c.ec));
        forget();
        R r = distinct_record();
        // The four flags are the first bytes of this group. They are set as raw bytes, because
        // assigning 2 or 0x80 to a bool would turn it into 1 before the library saw it.
        unsigned char* choices = reinterpret_cast<unsigned char*>(&r.algorithm.resultChoices);
        const unsigned char bytes[] = {c.el, c.zn, c.ti, c.ec};
        std::memcpy(choices, bytes, 4);
        std::memcpy(&r.algorithm.xRaylinesL.P_K, &c.p_k, 1);
        EXPECT_EQ(set_(r), 0);
        const Tuple sent = this->sent();
        Tuple algorithm, result_choices, lines;
        sent.get_tuple("algorithm", algorithm);
        algorithm.get_tuple("resultChoices", result_choices);
        algorithm.get_tuple("xRaylinesL", lines);
        const char* names[] = {"bd_el", "bd_zn", "bd_ti", "bd_ec"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(result_choices.type_of(names[i]), Type::Bool) << names[i];
            // The default passed is the opposite of the expected value, so a flag missing from the
            // tuple fails the check instead of passing by chance.
            EXPECT_EQ(result_choices.get_bool(names[i], bytes[i] == 0), bytes[i] != 0) << names[i];
        }
        EXPECT_EQ(lines.get_bool("P_K", c.p_k == 0), c.p_k != 0);

        // Read back into a patterned record: one byte each, 1 or 0, and the
        // bytes after them untouched.
        forget();
        serve(sent);
        HostRecord record;
        EXPECT_EQ(get_(record.get()), 0);
        const unsigned char* got = reinterpret_cast<const unsigned char*>(&record->algorithm.resultChoices);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], bytes[i] ? 1 : 0) << names[i];
        // The four bytes between the flags and the real number that follows. A flag stored wider
        // than one byte would spill into them.
        EXPECT_TRUE(record.untouched(offsetof(R, algorithm.resultChoices) + 4, 4));
        unsigned char p_k = 0;
        std::memcpy(&p_k, &record->algorithm.xRaylinesL.P_K, 1);
        EXPECT_EQ(p_k, c.p_k ? 1 : 0);
        EXPECT_TRUE(record.untouched(offsetof(R, algorithm.xRaylinesL.P_K) + 1, 7));
    }
}

// ---- durations and dates ------------------------------------------------------

TEST_P(Configuration, DurationsAndDatesCrossAsPeriodsAndDates) {
    connect(GetParam());
    struct Case {
        int64_t microseconds;
        TimePeriod sent;
    };
    // The periods are written out, not computed with period(), so the truncation toward zero is
    // pinned down: -1 microsecond is 0 seconds and -1, not -1 second and 999999. The last case has
    // the largest seconds count a signed 32-bit integer can hold.
    const Case cases[] = {
        {-1500000, TimePeriod(-1, -500000, false)},
        {2500000, TimePeriod(2, 500000, false)},
        {0, TimePeriod(0, 0, false)},
        {-1, TimePeriod(0, -1, false)},
        {INT64_C(2147483647000000), TimePeriod(2147483647, 0, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microseconds);
        forget();
        R r = distinct_record();
        r.algorithm.calibratedReference0.Lim1_tau = c.microseconds;
        // A neighbouring field gets a slightly different value, so that mixing up the two limits
        // shows. For -1500000 it is -1499993, sent as -1 second and -499993 microseconds.
        r.algorithm.calibratedReference0.Lim2_tau = c.microseconds + 7;
        EXPECT_EQ(set_(r), 0);
        const Tuple sent = this->sent();
        Tuple algorithm, reference;
        sent.get_tuple("algorithm", algorithm);
        algorithm.get_tuple("calibratedReference0", reference);
        // The default differs from each expected period, also in its flag, so an absent field
        // cannot look like a correct one.
        EXPECT_EQ(reference.get_time_period("Lim1_tau", TimePeriod(9, 9, true)), c.sent);
        EXPECT_EQ(reference.get_time_period("Lim2_tau", TimePeriod(9, 9, true)), period(c.microseconds + 7));

        forget();
        serve(sent);
        HostRecord record;
        EXPECT_EQ(get_(record.get()), 0);
        EXPECT_EQ(record->algorithm.calibratedReference0.Lim1_tau, c.microseconds);
        EXPECT_EQ(record->algorithm.calibratedReference0.Lim2_tau, c.microseconds + 7);
    }
    // A date goes to the server unchanged.
    forget();
    R r = distinct_record();
    r.algorithm.globals.theta_0 = 0;
    // Larger than 32 bits can hold, so a date narrowed on the way would not arrive unchanged.
    r.algorithm.globals.t_0 = INT64_C(32535215999);
    EXPECT_EQ(set_(r), 0);
    Tuple algorithm, globals;
    this->sent().get_tuple("algorithm", algorithm);
    algorithm.get_tuple("globals", globals);
    // The default is 5 because 0 is a real date in this check and must be told apart from a field
    // that was not sent.
    EXPECT_EQ(globals.get_time_date("theta_0", TimeDate(5)), TimeDate(0));
    EXPECT_EQ(globals.get_time_date("t_0", TimeDate(5)), TimeDate(INT64_C(32535215999)));
}
