/*
 * Maps the server's whole configuration onto records and back, and fetches or sends it. Each class
 * supplies a table tying record members to tuple keys and value kinds. Tables refer to one another
 * through nested entries, so the table of InstrumentConfiguration is the root of a tree that
 * reaches every other class here. configuration_in and configuration_out walk that tree, one in
 * each direction. get_configuration fetches and then converts; set_configuration fetches, lays the
 * record over the answer and sends the result.
 */
#include "configuration/configuration.h"

#include "core/client_state.h"
#include "core/export_guard.h"
#include "core/server_proxy.h"

namespace zel_dotnet {
namespace configuration {

using namespace core::records;

// ---- DPP and storage ----------------------------------------------------

const Fields<DPPConfigurationRecord>& DPPConfiguration::fields() {
    using R = DPPConfigurationRecord;
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // usable. C++ guards the initialisation of a local static against concurrent first calls; the
    // tables below follow the same pattern.
    static const Fields<R> table = {
        texts<&R::amptekConfig>("amptekConfig"),
    };
    return table;
}

// The name is both a field and the member that StorageConfiguration passes to its records entry,
// hence key_text here. Changing that member means changing both tables.
const Fields<DataSetConfigurationRecord>& DataSetConfiguration::fields() {
    using R = DataSetConfigurationRecord;
    static const Fields<R> table = {
        key_text<&R::name>("name"),  // an unnamed data set keeps its place
        integer<&R::sequenceMaxValue>("sequenceMaxValue"),
    };
    return table;
}

const Fields<StorageConfigurationRecord>& StorageConfiguration::fields() {
    using R = StorageConfigurationRecord;
    // The three template arguments are the list in the storage record, the class whose table
    // converts each element, and the element member used as key. Fields of a data set therefore
    // belong in DataSetConfiguration, not here.
    static const Fields<R> table = {
        records<&R::dataSets, DataSetConfiguration, &DataSetConfigurationRecord::name>("dataSets"),
    };
    return table;
}

// ---- acquisition ---------------------------------------------------------

const Fields<AcqConfigurationRecord>& AcqConfiguration::fields() {
    using R = AcqConfigurationRecord;
    // The key calibration is used at two levels with different contents: directly under acq it is
    // a CalibrationConfiguration, while under acq, measure it is a CalibrationResult. Each entry
    // must keep its own class, since the tables behind them share no fields.
    static const Fields<R> table = {
        duration<&R::frequency>("frequency"),
        record<&R::calibration, CalibrationConfiguration>("calibration"),
        record<&R::measure, MeasureConfiguration>("measure"),
    };
    return table;
}

const Fields<CalibrationConfigurationRecord>& CalibrationConfiguration::fields() {
    using R = CalibrationConfigurationRecord;
    // Each entry carries one member by itself. No entry relates minDuration to maxDuration, so
    // keeping the pair in order is up to whoever fills the record.
    static const Fields<R> table = {
        duration<&R::minDuration>("minDuration"),
        duration<&R::maxDuration>("maxDuration"),
        integer<&R::peakChannelMinCount>("peakChannelMinCount"),
        real<&R::maxEvPerChannel>("maxEvPerChannel"),
        integer<&R::peakWidthComputation>("peakWidthComputation"),
        integer<&R::halfSmoothingWidth>("halfSmoothingWidth"),
    };
    return table;
}

const Fields<MeasureConfigurationRecord>& MeasureConfiguration::fields() {
    using R = MeasureConfigurationRecord;
    // Only the threshold is a plain value at this level. The other two entries hand over to the
    // tables of their own classes, so a new reference value, for example, goes into
    // ReferenceInformation.
    static const Fields<R> table = {
        real<&R::leadDetectionThreshold>("leadDetectionThreshold"),
        record<&R::calibration, CalibrationResult>("calibration"),
        record<&R::referenceInformation, ReferenceInformation>("referenceInformation"),
    };
    return table;
}

const Fields<CalibrationResultRecord>& CalibrationResult::fields() {
    using R = CalibrationResultRecord;
    // This is the order used for writing; reading goes through read_fields, which names the same
    // eight fields again. A field added here has to be added there too. Channels are integers
    // while energies are reals, and sourceActivity is converted by a class of the instrument
    // namespace.
    static const Fields<R> table = {
        integer<&R::channelPbLb>("channelPbLb"),
        real<&R::energyPbLb>("energyPbLb"),
        integer<&R::channelWKa>("channelWKa"),
        real<&R::energyWKa>("energyWKa"),
        record<&R::sourceActivity, SourceActivity>("sourceActivity"),
        real<&R::evChannel>("evChannel"),
        date<&R::lastCalibrationDate>("lastCalibrationDate"),
        real<&R::offset>("offset"),
    };
    return table;
}

// Read with the energy of the lead peak before its channel.
const Fields<CalibrationResultRecord>& CalibrationResult::read_fields() {
    // Takes the entries of fields() by name, so member and kind are stated only once and the
    // strings must match that table exactly. Only the first two places change: channelPbLb,
    // energyPbLb becomes energyPbLb, channelPbLb, and the other six stay put. Calling fields()
    // here also ensures that its table exists first.
    static const auto order = reorder(fields(), {
        "energyPbLb",
        "channelPbLb",
        "channelWKa",
        "energyWKa",
        "sourceActivity",
        "evChannel",
        "lastCalibrationDate",
        "offset",
    });
    return order;
}

const Fields<ReferenceInformationRecord>& ReferenceInformation::fields() {
    using R = ReferenceInformationRecord;
    // The compiler checks the member but not the string beside it. With three reals in a row,
    // binding leadLaIntensity to the key "leadLbIntensity" would still compile and would mix up
    // the two values.
    static const Fields<R> table = {
        real<&R::leadConcentration>("leadConcentration"),
        real<&R::leadLaIntensity>("leadLaIntensity"),
        real<&R::leadLbIntensity>("leadLbIntensity"),
    };
    return table;
}

// ---- algorithm -----------------------------------------------------------

const Fields<AlgorithmConfigurationRecord>& AlgorithmConfiguration::fields() {
    using R = AlgorithmConfigurationRecord;
    // Holds no values of its own: each of the nine entries passes on to another class's table. A
    // new group needs a record member, a wrapper class with a table, and an entry here; without
    // the entry, neither direction would visit it.
    static const Fields<R> table = {
        record<&R::globals, AlgorithmGlobals>("globals"),
        record<&R::particularities, AlgorithmParticularities>("particularities"),
        record<&R::xRaylinesL, AlgorithmXRaylinesL>("xRaylinesL"),
        record<&R::xRaylinesK, AlgorithmXRaylinesK>("xRaylinesK"),
        record<&R::xRaylinesLb, AlgorithmXRaylinesLb>("xRaylinesLb"),
        record<&R::calibratedReference0, AlgorithmCalibratedReference0>("calibratedReference0"),
        record<&R::accuracyChecks, AlgorithmAccuracyChecks>("accuracyChecks"),
        record<&R::resultChoices, AlgorithmResultChoices>("resultChoices"),
        record<&R::livetimeChecks, AlgorithmLivetimeChecks>("livetimeChecks"),
    };
    return table;
}

const Fields<AlgorithmGlobalsRecord>& AlgorithmGlobals::fields() {
    using R = AlgorithmGlobalsRecord;
    // The names do not reveal the kinds: theta_0 and t_0 are dates, t_1 and T_demivie are
    // durations, and the other five are reals.
    static const Fields<R> table = {
        date<&R::theta_0>("theta_0"),
        date<&R::t_0>("t_0"),
        duration<&R::t_1>("t_1"),
        real<&R::A_0>("A_0"),
        real<&R::seuil_regl>("seuil_regl"),
        real<&R::Compton_mini>("Compton_mini"),
        real<&R::conf>("conf"),
        duration<&R::T_demivie>("T_demivie"),
        real<&R::Max_i_0Pb>("Max_i_0Pb"),
    };
    return table;
}

const Fields<AlgorithmParticularitiesRecord>& AlgorithmParticularities::fields() {
    using R = AlgorithmParticularitiesRecord;
    // LimPONEZnKalpha_0 and LimZnKalpha_0 are separate settings under separate keys. Ba has only
    // the PONE form and Ti only the plain one, so the names do not form a regular set.
    static const Fields<R> table = {
        real<&R::LimPONEBaKalpha_0>("LimPONEBaKalpha_0"),
        real<&R::LimPONEZnKalpha_0>("LimPONEZnKalpha_0"),
        real<&R::LimZnKalpha_0>("LimZnKalpha_0"),
        real<&R::LimTiKalpha_0>("LimTiKalpha_0"),
        real<&R::Min_ip_ec>("Min_ip_ec"),
        real<&R::Max_ip_ec>("Max_ip_ec"),
    };
    return table;
}

const Fields<AlgorithmXRaylinesLRecord>& AlgorithmXRaylinesL::fields() {
    using R = AlgorithmXRaylinesLRecord;
    // P_K is the one flag among twenty reals. RLbetaLalpha_lim and RLbetaLalpha_lim_2 are distinct
    // keys, and both must be kept.
    static const Fields<R> table = {
        real<&R::LimiteLalpha>("LimiteLalpha"),
        real<&R::ValeurLalphalimite>("ValeurLalphalimite"),
        real<&R::LimiteLbeta>("LimiteLbeta"),
        real<&R::ValeurLbetalimite>("ValeurLbetalimite"),
        real<&R::LEL>("LEL"),
        real<&R::LZN>("LZN"),
        real<&R::LET>("LET"),
        real<&R::CrefB_L>("CrefB_L"),
        real<&R::CrefH_L>("CrefH_L"),
        real<&R::EXP_A>("EXP_A"),
        real<&R::EXP_B>("EXP_B"),
        real<&R::RLbetaLalpha_lim>("RLbetaLalpha_lim"),
        real<&R::RLbetaLalpha_lim_2>("RLbetaLalpha_lim_2"),
        real<&R::plage_L>("plage_L"),
        real<&R::booster_L1>("booster_L1"),
        real<&R::booster_Lel>("booster_Lel"),
        real<&R::booster_Lzn>("booster_Lzn"),
        real<&R::booster_Lti>("booster_Lti"),
        real<&R::booster_Lec>("booster_Lec"),
        real<&R::C_L_max>("C_L_max"),
        flag<&R::P_K>("P_K"),
    };
    return table;
}

const Fields<AlgorithmXRaylinesKRecord>& AlgorithmXRaylinesK::fields() {
    using R = AlgorithmXRaylinesKRecord;
    // Resembles the L table but is not a copy with the letter changed: KEC has no LEC counterpart
    // there, and the L table has limits for Lbeta that have none here.
    static const Fields<R> table = {
        real<&R::LimiteKalpha>("LimiteKalpha"),
        real<&R::ValeurKalphalimite>("ValeurKalphalimite"),
        real<&R::KEL>("KEL"),
        real<&R::KZN>("KZN"),
        real<&R::KET>("KET"),
        real<&R::KEC>("KEC"),
        real<&R::CrefB_K>("CrefB_K"),
        real<&R::CrefH_K>("CrefH_K"),
        real<&R::plage_K>("plage_K"),
        real<&R::booster_K1>("booster_K1"),
        real<&R::booster_Kel>("booster_Kel"),
        real<&R::booster_Kzn>("booster_Kzn"),
        real<&R::booster_Kti>("booster_Kti"),
        real<&R::booster_Kec>("booster_Kec"),
    };
    return table;
}

const Fields<AlgorithmXRaylinesLbRecord>& AlgorithmXRaylinesLb::fields() {
    using R = AlgorithmXRaylinesLbRecord;
    // The suffixes run ec, el, ti, zn here, whereas the boosters of the L and K tables run el, zn,
    // ti, ec. Copying lines between the tables by position would pair the wrong values.
    static const Fields<R> table = {
        real<&R::Lb_EC>("Lb_EC"),
        real<&R::Lb_EL>("Lb_EL"),
        real<&R::Lb_ET>("Lb_ET"),
        real<&R::Lb_ZN>("Lb_ZN"),
        real<&R::plage_Lb>("plage_Lb"),
        real<&R::booster_Lb1>("booster_Lb1"),
        real<&R::booster_Lb_ec>("booster_Lb_ec"),
        real<&R::booster_Lb_el>("booster_Lb_el"),
        real<&R::booster_Lb_ti>("booster_Lb_ti"),
        real<&R::booster_Lb_zn>("booster_Lb_zn"),
    };
    return table;
}

const Fields<AlgorithmCalibratedReference0Record>& AlgorithmCalibratedReference0::fields() {
    using R = AlgorithmCalibratedReference0Record;
    // The longest table: 14 durations and 60 reals. The name pattern has gaps to respect when
    // editing: Kalpha has no _s_ entry for either refB or refH, and the a_ and b_ coefficients
    // exist for B only, four for each of the suffixes s, p, ti, zn, el and ec. Lalpha_refH_s_0
    // stands between the el and ec entries, not first as in the other groups that have an _s_
    // entry.
    static const Fields<R> table = {
        duration<&R::TrefB_s>("TrefB_s"),
        duration<&R::TrefB_p>("TrefB_p"),
        duration<&R::TrefB_ti>("TrefB_ti"),
        duration<&R::TrefB_zn>("TrefB_zn"),
        duration<&R::TrefB_el>("TrefB_el"),
        duration<&R::TrefB_ec>("TrefB_ec"),
        duration<&R::TrefH_s>("TrefH_s"),
        duration<&R::TrefH_p>("TrefH_p"),
        duration<&R::TrefH_ti>("TrefH_ti"),
        duration<&R::TrefH_zn>("TrefH_zn"),
        duration<&R::TrefH_el>("TrefH_el"),
        duration<&R::TrefH_ec>("TrefH_ec"),
        real<&R::Lalpha_refB_s_0>("Lalpha_refB_s_0"),
        real<&R::Lalpha_refB_p_0>("Lalpha_refB_p_0"),
        real<&R::Lalpha_refB_p_ti_0>("Lalpha_refB_p_ti_0"),
        real<&R::Lalpha_refB_p_zn_0>("Lalpha_refB_p_zn_0"),
        real<&R::Lalpha_refB_p_el_0>("Lalpha_refB_p_el_0"),
        real<&R::Lalpha_refB_p_ec_0>("Lalpha_refB_p_ec_0"),
        real<&R::Lbeta_refB_s_0>("Lbeta_refB_s_0"),
        real<&R::Lbeta_refB_p_0>("Lbeta_refB_p_0"),
        real<&R::Lbeta_refB_p_ti_0>("Lbeta_refB_p_ti_0"),
        real<&R::Lbeta_refB_p_zn_0>("Lbeta_refB_p_zn_0"),
        real<&R::Lbeta_refB_p_el_0>("Lbeta_refB_p_el_0"),
        real<&R::Lbeta_refB_p_ec_0>("Lbeta_refB_p_ec_0"),
        real<&R::Kalpha_refB_p_0>("Kalpha_refB_p_0"),
        real<&R::Kalpha_refB_p_ti_0>("Kalpha_refB_p_ti_0"),
        real<&R::Kalpha_refB_p_zn_0>("Kalpha_refB_p_zn_0"),
        real<&R::Kalpha_refB_p_el_0>("Kalpha_refB_p_el_0"),
        real<&R::Kalpha_refB_p_ec_0>("Kalpha_refB_p_ec_0"),
        real<&R::C_L_refH>("C_L_refH"),
        real<&R::C_K_refH>("C_K_refH"),
        real<&R::Lalpha_refH_p_0>("Lalpha_refH_p_0"),
        real<&R::Lalpha_refH_p_ti_0>("Lalpha_refH_p_ti_0"),
        real<&R::Lalpha_refH_p_zn_0>("Lalpha_refH_p_zn_0"),
        real<&R::Lalpha_refH_p_el_0>("Lalpha_refH_p_el_0"),
        real<&R::Lalpha_refH_s_0>("Lalpha_refH_s_0"),
        real<&R::Lalpha_refH_p_ec_0>("Lalpha_refH_p_ec_0"),
        real<&R::Lbeta_refH_s_0>("Lbeta_refH_s_0"),
        real<&R::Lbeta_refH_p_0>("Lbeta_refH_p_0"),
        real<&R::Lbeta_refH_p_ti_0>("Lbeta_refH_p_ti_0"),
        real<&R::Lbeta_refH_p_zn_0>("Lbeta_refH_p_zn_0"),
        real<&R::Lbeta_refH_p_el_0>("Lbeta_refH_p_el_0"),
        real<&R::Lbeta_refH_p_ec_0>("Lbeta_refH_p_ec_0"),
        real<&R::Kalpha_refH_p_0>("Kalpha_refH_p_0"),
        real<&R::Kalpha_refH_p_ti_0>("Kalpha_refH_p_ti_0"),
        real<&R::Kalpha_refH_p_zn_0>("Kalpha_refH_p_zn_0"),
        real<&R::Kalpha_refH_p_el_0>("Kalpha_refH_p_el_0"),
        real<&R::Kalpha_refH_p_ec_0>("Kalpha_refH_p_ec_0"),
        duration<&R::Lim1_tau>("Lim1_tau"),
        duration<&R::Lim2_tau>("Lim2_tau"),
        real<&R::a_Bs1>("a_Bs1"),
        real<&R::a_Bs2>("a_Bs2"),
        real<&R::b_Bs1>("b_Bs1"),
        real<&R::b_Bs2>("b_Bs2"),
        real<&R::a_Bp1>("a_Bp1"),
        real<&R::a_Bp2>("a_Bp2"),
        real<&R::b_Bp1>("b_Bp1"),
        real<&R::b_Bp2>("b_Bp2"),
        real<&R::a_Bti1>("a_Bti1"),
        real<&R::a_Bti2>("a_Bti2"),
        real<&R::b_Bti1>("b_Bti1"),
        real<&R::b_Bti2>("b_Bti2"),
        real<&R::a_Bzn1>("a_Bzn1"),
        real<&R::a_Bzn2>("a_Bzn2"),
        real<&R::b_Bzn1>("b_Bzn1"),
        real<&R::b_Bzn2>("b_Bzn2"),
        real<&R::a_Bel1>("a_Bel1"),
        real<&R::a_Bel2>("a_Bel2"),
        real<&R::b_Bel1>("b_Bel1"),
        real<&R::b_Bel2>("b_Bel2"),
        real<&R::a_Bec1>("a_Bec1"),
        real<&R::a_Bec2>("a_Bec2"),
        real<&R::b_Bec1>("b_Bec1"),
        real<&R::b_Bec2>("b_Bec2"),
    };
    return table;
}

const Fields<AlgorithmAccuracyChecksRecord>& AlgorithmAccuracyChecks::fields() {
    using R = AlgorithmAccuracyChecksRecord;
    // Trefvj_0 is the only duration; the six values after it are reals.
    static const Fields<R> table = {
        duration<&R::Trefvj_0>("Trefvj_0"),
        real<&R::Lim_deriv_Cvj>("Lim_deriv_Cvj"),
        real<&R::Cvj_th>("Cvj_th"),
        real<&R::LimiteLbetavj>("LimiteLbetavj"),
        real<&R::ValeurLbetavjlimite>("ValeurLbetavjlimite"),
        real<&R::Lbeta_refvj_0>("Lbeta_refvj_0"),
        real<&R::Cvj_ajust>("Cvj_ajust"),
    };
    return table;
}

const Fields<AlgorithmResultChoicesRecord>& AlgorithmResultChoices::fields() {
    using R = AlgorithmResultChoicesRecord;
    // Four flags come first, then four reals. The two halves are not pairs: the flags go by el,
    // zn, ti and ec, the limits by Lalpha, Lbeta, Kalpha and Kbeta.
    static const Fields<R> table = {
        flag<&R::bd_el>("bd_el"),
        flag<&R::bd_zn>("bd_zn"),
        flag<&R::bd_ti>("bd_ti"),
        flag<&R::bd_ec>("bd_ec"),
        real<&R::Lalpha_0_limite>("Lalpha_0_limite"),
        real<&R::Lbeta_0_limite>("Lbeta_0_limite"),
        real<&R::Kalpha_0_limite>("Kalpha_0_limite"),
        real<&R::Kbeta_0_limite>("Kbeta_0_limite"),
    };
    return table;
}

const Fields<AlgorithmLivetimeChecksRecord>& AlgorithmLivetimeChecks::fields() {
    using R = AlgorithmLivetimeChecksRecord;
    // Writing follows this order, with amort_1 between the Tau4 and Tau5 pairs. A field added here
    // also needs its name in read_fields.
    static const Fields<R> table = {
        duration<&R::Tau1_t0>("Tau1_t0"),
        duration<&R::Tau1_t1>("Tau1_t1"),
        duration<&R::Tau2_t0>("Tau2_t0"),
        duration<&R::Tau2_t1>("Tau2_t1"),
        duration<&R::Tau3_t0>("Tau3_t0"),
        duration<&R::Tau3_t1>("Tau3_t1"),
        duration<&R::Tau4_t0>("Tau4_t0"),
        duration<&R::Tau4_t1>("Tau4_t1"),
        real<&R::amort_1>("amort_1"),
        duration<&R::Tau5_t0>("Tau5_t0"),
        duration<&R::Tau5_t1>("Tau5_t1"),
        real<&R::amort_2>("amort_2"),
    };
    return table;
}

// Read with every duration first, then the two dampings.
const Fields<AlgorithmLivetimeChecksRecord>& AlgorithmLivetimeChecks::read_fields() {
    // Compared with fields(), amort_1 moves from ninth to eleventh place, so Tau5_t0 and Tau5_t1
    // each move up one; amort_2 stays twelfth.
    static const auto order = reorder(fields(), {
        "Tau1_t0",
        "Tau1_t1",
        "Tau2_t0",
        "Tau2_t1",
        "Tau3_t0",
        "Tau3_t1",
        "Tau4_t0",
        "Tau4_t1",
        "Tau5_t0",
        "Tau5_t1",
        "amort_1",
        "amort_2",
    });
    return order;
}

// ---- the whole configuration ----------------------------------------------

const Fields<InstrumentConfigurationRecord>& InstrumentConfiguration::fields() {
    using R = InstrumentConfigurationRecord;
    // Root of the tree: a class is converted only if a chain of entries leads to it from here. The
    // version is an ordinary field, so a write sends the record's number in place of the fetched
    // one.
    static const Fields<R> table = {
        integer<&R::version>("version"),
        record<&R::dpp, DPPConfiguration>("dpp"),
        record<&R::storage, StorageConfiguration>("storage"),
        record<&R::acq, AcqConfiguration>("acq"),
        record<&R::algorithm, AlgorithmConfiguration>("algorithm"),
    };
    return table;
}


// Keys that no table names leave no trace in the record, so they cannot be restored from it later.
// That is why set_configuration fetches them anew.
void configuration_in(const Tuple& from, InstrumentConfigurationRecord& into) {
    read_record<InstrumentConfiguration>(from, into);
}

// Writes into the tuple it is given instead of starting a fresh one, so the caller decides what
// lies beneath the record's values.
void configuration_out(const InstrumentConfigurationRecord& from, Tuple& into) {
    write_record<InstrumentConfiguration>(from, into);
}

int32_t get_configuration(InstrumentConfigurationRecord* record) {
    if (!record) return core::kFailed;
    core::KeptAnswer<InstrumentConfiguration> answer;
    Tuple& configuration = answer.get();
    const int32_t status = core::proxy::getZELConfiguration(core::client_state().server, configuration);
    // Runs before the status is looked at, so the record is filled from the answer tuple even
    // after a refusal and its former contents should not be relied on.
    configuration_in(configuration, *record);
    return core::proxy::refused_or_zero(status);
}

// Since the record supplies all the groups, changing one value means starting from a record filled
// by get_configuration. A zeroed record with only leadDetectionThreshold set would send its zeros
// for the other settings as well.
int32_t set_configuration(const InstrumentConfigurationRecord& record) {
    core::KeptAnswer<InstrumentConfiguration> answer;
    // One tuple serves throughout: the fetch fills it, the record is laid over it, and the same
    // tuple is sent.
    Tuple& configuration = answer.get();
    // The server's own fields go back as they came. A refused fetch writes
    // nothing: from an empty base, the write would zero every field the
    // record does not carry.
    const int32_t read = core::proxy::getZELConfiguration(core::client_state().server, configuration);
    // Only a negative status stops here, and it is returned unchanged: -1 leaves as -1 with
    // nothing sent, while 0 or a positive status goes on to the write.
    if (read < 0) return read;
    // Must stand between the two server calls. Before the fetch, the record's values would be
    // replaced by the server's current ones; after the write, they would never be sent.
    configuration_out(record, configuration);
    const int32_t written = core::proxy::setZELConfiguration(core::client_state().server, configuration);
    // Reports on the write alone, as the fetch's status has already been dealt with.
    return core::proxy::refused_or_zero(written);
}

}  // namespace configuration
}  // namespace zel_dotnet
