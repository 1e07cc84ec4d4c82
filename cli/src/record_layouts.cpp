// The field tables of the configuration and the instrument
// characteristics, leaves first, one line a field, in the records' order.
// Generic code (record_json.cpp) walks them; nothing else names a field.
#include <cstddef>

#include "layout.h"

namespace zelctl {
namespace {

// Builds constant tables that describe two nested C records, so that one generic walk can turn
// either into JSON and back. Each entry pairs a member with the kind that decides how its bytes
// are read, and nested entries point to the table of the inner record, which is why inner tables
// come first. The two functions at the end hand out the root tables. The JSON key is the member's
// own name, so renaming a member changes the document format. The compiler does not compare a kind
// with the member's type: real is accessed as double, integer as int32_t, flag as bool, duration
// and date as int64_t.
#define field(R, f, k) Field{#f, Kind::k, offsetof(R, f)}
// Holds the address of the inner table, a constant expression because the tables have static
// storage. Offsets in the inner table count from the inner record's start; the walk adds this
// entry's offset on the way down.
#define record(R, f, L) Field{#f, Kind::record, offsetof(R, f), &L}
// The nullptr fills the place of the inner table, which a list of plain texts does not have.
// Clearing and filling touch all n slots, so n must not exceed the member's array length.
#define texts(R, f, n) Field{#f, Kind::texts, offsetof(R, f), nullptr, n}
// Naming the member inside sizeof needs no object, since the operand is not evaluated. The size of
// one entry, padding included, is the stride from one entry to the next. The table L has to begin
// with a text, because a null there marks the end of the list.
#define records(R, f, n, L) \
    Field{#f, Kind::records, offsetof(R, f), &L, n, sizeof(R::f[0])}

// DPPConfigurationRecord
constexpr Field kDPPConfigurationFields[] = {
    texts(DPPConfigurationRecord, amptekConfig, ZEL_DPP_TEXT_CAPACITY),
};
// A single list of texts, so this part of the document is an object holding one array. A file that
// names the array replaces all its texts; it cannot change just one of them.
constexpr Layout kDPPConfiguration{"DPPConfiguration", kDPPConfigurationFields};

// DataSetConfigurationRecord
constexpr Field kDataSetConfigurationFields[] = {
    field(DataSetConfigurationRecord, name, text),
    field(DataSetConfigurationRecord, sequenceMaxValue, integer),
};
// The name has to stay the first field: as the key of a list entry it is read as a pointer to find
// the list's end, and an integer in its place would be taken for an address.
constexpr Layout kDataSetConfiguration{"DataSetConfiguration", kDataSetConfigurationFields};

// StorageConfigurationRecord
constexpr Field kStorageConfigurationFields[] = {
    records(StorageConfigurationRecord, dataSets, ZEL_DATA_SET_CAPACITY, kDataSetConfiguration),
};
// The inner table describes one entry, and the stride repeats it. For the path
// storage.dataSets[3].name the walk adds the offset of dataSets, three strides and the offset of
// name.
constexpr Layout kStorageConfiguration{"StorageConfiguration", kStorageConfigurationFields};

// CalibrationConfigurationRecord
constexpr Field kCalibrationConfigurationFields[] = {
    field(CalibrationConfigurationRecord, minDuration, duration),
    field(CalibrationConfigurationRecord, maxDuration, duration),
    field(CalibrationConfigurationRecord, peakChannelMinCount, integer),
    field(CalibrationConfigurationRecord, maxEvPerChannel, real),
    field(CalibrationConfigurationRecord, peakWidthComputation, integer),
    field(CalibrationConfigurationRecord, halfSmoothingWidth, integer),
};
// The two durations are int64_t in the record but seconds in the document. The kinds also decide
// what a file may say: 3.0 is refused for halfSmoothingWidth, which needs a JSON integer, while a
// plain 20 is accepted for maxEvPerChannel.
constexpr Layout kCalibrationConfiguration{"CalibrationConfiguration", kCalibrationConfigurationFields};

// SourceActivityRecord
constexpr Field kSourceActivityFields[] = {
    field(SourceActivityRecord, sourceDecayRate, real),
    field(SourceActivityRecord, sourceActivityDate, date),
};
// Shared by the calibration result and the instrument characteristics, so a field added here
// appears in both documents.
constexpr Layout kSourceActivity{"SourceActivity", kSourceActivityFields};

// CalibrationResultRecord
constexpr Field kCalibrationResultFields[] = {
    field(CalibrationResultRecord, channelPbLb, integer),
    field(CalibrationResultRecord, energyPbLb, real),
    field(CalibrationResultRecord, channelWKa, integer),
    field(CalibrationResultRecord, energyWKa, real),
    record(CalibrationResultRecord, sourceActivity, kSourceActivity),
    field(CalibrationResultRecord, evChannel, real),
    field(CalibrationResultRecord, lastCalibrationDate, date),
    field(CalibrationResultRecord, offset, real),
};
// The channel numbers are integers and the energies reals, so 512.5 is refused for channelPbLb and
// accepted for energyPbLb. The sub-record here is reached from the top as
// acq.measure.calibration.sourceActivity.
constexpr Layout kCalibrationResult{"CalibrationResult", kCalibrationResultFields};

// ReferenceInformationRecord
constexpr Field kReferenceInformationFields[] = {
    field(ReferenceInformationRecord, leadConcentration, real),
    field(ReferenceInformationRecord, leadLaIntensity, real),
    field(ReferenceInformationRecord, leadLbIntensity, real),
};
// Reals throughout, so a file may write 1 or 1.0 for the same value; both are stored as a double
// and compare equal when read back.
constexpr Layout kReferenceInformation{"ReferenceInformation", kReferenceInformationFields};

// MeasureConfigurationRecord
constexpr Field kMeasureConfigurationFields[] = {
    field(MeasureConfigurationRecord, leadDetectionThreshold, real),
    record(MeasureConfigurationRecord, calibration, kCalibrationResult),
    record(MeasureConfigurationRecord, referenceInformation, kReferenceInformation),
};
// The key calibration here holds a calibration result. The key of the same name one level up, in
// the acquisition table, holds the calibration settings, so acq.measure.calibration and
// acq.calibration accept different fields.
constexpr Layout kMeasureConfiguration{"MeasureConfiguration", kMeasureConfigurationFields};

// AcqConfigurationRecord
constexpr Field kAcqConfigurationFields[] = {
    field(AcqConfigurationRecord, frequency, duration),
    record(AcqConfigurationRecord, calibration, kCalibrationConfiguration),
    record(AcqConfigurationRecord, measure, kMeasureConfiguration),
};
// In spite of its name, frequency is handled as a duration: the document gives it in seconds, and
// the record stores it as an int64_t.
constexpr Layout kAcqConfiguration{"AcqConfiguration", kAcqConfigurationFields};

// AlgorithmGlobalsRecord
constexpr Field kAlgorithmGlobalsFields[] = {
    field(AlgorithmGlobalsRecord, theta_0, date),
    field(AlgorithmGlobalsRecord, t_0, date),
    field(AlgorithmGlobalsRecord, t_1, duration),
    field(AlgorithmGlobalsRecord, A_0, real),
    field(AlgorithmGlobalsRecord, seuil_regl, real),
    field(AlgorithmGlobalsRecord, Compton_mini, real),
    field(AlgorithmGlobalsRecord, conf, real),
    field(AlgorithmGlobalsRecord, T_demivie, duration),
    field(AlgorithmGlobalsRecord, Max_i_0Pb, real),
};
// Similar names have different kinds here: t_0 and theta_0 are dates and need a text such as
// "2020-01-31T00:00:00Z", while t_1 is a duration and needs a number. Giving a number for t_0
// fails the check before anything is sent.
constexpr Layout kAlgorithmGlobals{"AlgorithmGlobals", kAlgorithmGlobalsFields};

// AlgorithmParticularitiesRecord
constexpr Field kAlgorithmParticularitiesFields[] = {
    field(AlgorithmParticularitiesRecord, LimPONEBaKalpha_0, real),
    field(AlgorithmParticularitiesRecord, LimPONEZnKalpha_0, real),
    field(AlgorithmParticularitiesRecord, LimZnKalpha_0, real),
    field(AlgorithmParticularitiesRecord, LimTiKalpha_0, real),
    field(AlgorithmParticularitiesRecord, Min_ip_ec, real),
    field(AlgorithmParticularitiesRecord, Max_ip_ec, real),
};
// Keys are matched exactly, case and underscores included, so min_ip_ec in a file is an unknown
// key and not another spelling of Min_ip_ec.
constexpr Layout kAlgorithmParticularities{"AlgorithmParticularities", kAlgorithmParticularitiesFields};

// AlgorithmXRaylinesLRecord
constexpr Field kAlgorithmXRaylinesLFields[] = {
    field(AlgorithmXRaylinesLRecord, LimiteLalpha, real),
    field(AlgorithmXRaylinesLRecord, ValeurLalphalimite, real),
    field(AlgorithmXRaylinesLRecord, LimiteLbeta, real),
    field(AlgorithmXRaylinesLRecord, ValeurLbetalimite, real),
    field(AlgorithmXRaylinesLRecord, LEL, real),
    field(AlgorithmXRaylinesLRecord, LZN, real),
    field(AlgorithmXRaylinesLRecord, LET, real),
    field(AlgorithmXRaylinesLRecord, CrefB_L, real),
    field(AlgorithmXRaylinesLRecord, CrefH_L, real),
    field(AlgorithmXRaylinesLRecord, EXP_A, real),
    field(AlgorithmXRaylinesLRecord, EXP_B, real),
    field(AlgorithmXRaylinesLRecord, RLbetaLalpha_lim, real),
    field(AlgorithmXRaylinesLRecord, RLbetaLalpha_lim_2, real),
    field(AlgorithmXRaylinesLRecord, plage_L, real),
    field(AlgorithmXRaylinesLRecord, booster_L1, real),
    field(AlgorithmXRaylinesLRecord, booster_Lel, real),
    field(AlgorithmXRaylinesLRecord, booster_Lzn, real),
    field(AlgorithmXRaylinesLRecord, booster_Lti, real),
    field(AlgorithmXRaylinesLRecord, booster_Lec, real),
    field(AlgorithmXRaylinesLRecord, C_L_max, real),
    field(AlgorithmXRaylinesLRecord, P_K, flag),
};
// P_K is the one flag among reals. It takes true or false, and a 1 is refused.
constexpr Layout kAlgorithmXRaylinesL{"AlgorithmXRaylinesL", kAlgorithmXRaylinesLFields};

// AlgorithmXRaylinesKRecord
constexpr Field kAlgorithmXRaylinesKFields[] = {
    field(AlgorithmXRaylinesKRecord, LimiteKalpha, real),
    field(AlgorithmXRaylinesKRecord, ValeurKalphalimite, real),
    field(AlgorithmXRaylinesKRecord, KEL, real),
    field(AlgorithmXRaylinesKRecord, KZN, real),
    field(AlgorithmXRaylinesKRecord, KET, real),
    field(AlgorithmXRaylinesKRecord, KEC, real),
    field(AlgorithmXRaylinesKRecord, CrefB_K, real),
    field(AlgorithmXRaylinesKRecord, CrefH_K, real),
    field(AlgorithmXRaylinesKRecord, plage_K, real),
    field(AlgorithmXRaylinesKRecord, booster_K1, real),
    field(AlgorithmXRaylinesKRecord, booster_Kel, real),
    field(AlgorithmXRaylinesKRecord, booster_Kzn, real),
    field(AlgorithmXRaylinesKRecord, booster_Kti, real),
    field(AlgorithmXRaylinesKRecord, booster_Kec, real),
};
// Not a copy of the L table: it has a KEC field and no P_K flag. A file that puts P_K under
// xRaylinesK fails at algorithm.xRaylinesK.P_K as an unknown key in AlgorithmXRaylinesK.
constexpr Layout kAlgorithmXRaylinesK{"AlgorithmXRaylinesK", kAlgorithmXRaylinesKFields};

// AlgorithmXRaylinesLbRecord
constexpr Field kAlgorithmXRaylinesLbFields[] = {
    field(AlgorithmXRaylinesLbRecord, Lb_EC, real),
    field(AlgorithmXRaylinesLbRecord, Lb_EL, real),
    field(AlgorithmXRaylinesLbRecord, Lb_ET, real),
    field(AlgorithmXRaylinesLbRecord, Lb_ZN, real),
    field(AlgorithmXRaylinesLbRecord, plage_Lb, real),
    field(AlgorithmXRaylinesLbRecord, booster_Lb1, real),
    field(AlgorithmXRaylinesLbRecord, booster_Lb_ec, real),
    field(AlgorithmXRaylinesLbRecord, booster_Lb_el, real),
    field(AlgorithmXRaylinesLbRecord, booster_Lb_ti, real),
    field(AlgorithmXRaylinesLbRecord, booster_Lb_zn, real),
};
// The quoted layout name shows up only in the message about an unknown key. The key in the
// document is xRaylinesLb, taken from the member in the enclosing record.
constexpr Layout kAlgorithmXRaylinesLb{"AlgorithmXRaylinesLb", kAlgorithmXRaylinesLbFields};

// AlgorithmCalibratedReference0Record
constexpr Field kAlgorithmCalibratedReference0Fields[] = {
    field(AlgorithmCalibratedReference0Record, TrefB_s, duration),
    field(AlgorithmCalibratedReference0Record, TrefB_p, duration),
    field(AlgorithmCalibratedReference0Record, TrefB_ti, duration),
    field(AlgorithmCalibratedReference0Record, TrefB_zn, duration),
    field(AlgorithmCalibratedReference0Record, TrefB_el, duration),
    field(AlgorithmCalibratedReference0Record, TrefB_ec, duration),
    field(AlgorithmCalibratedReference0Record, TrefH_s, duration),
    field(AlgorithmCalibratedReference0Record, TrefH_p, duration),
    field(AlgorithmCalibratedReference0Record, TrefH_ti, duration),
    field(AlgorithmCalibratedReference0Record, TrefH_zn, duration),
    field(AlgorithmCalibratedReference0Record, TrefH_el, duration),
    field(AlgorithmCalibratedReference0Record, TrefH_ec, duration),
    field(AlgorithmCalibratedReference0Record, Lalpha_refB_s_0, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refB_p_0, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refB_p_ti_0, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refB_p_zn_0, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refB_p_el_0, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refB_p_ec_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refB_s_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refB_p_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refB_p_ti_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refB_p_zn_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refB_p_el_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refB_p_ec_0, real),
    field(AlgorithmCalibratedReference0Record, Kalpha_refB_p_0, real),
    field(AlgorithmCalibratedReference0Record, Kalpha_refB_p_ti_0, real),
    field(AlgorithmCalibratedReference0Record, Kalpha_refB_p_zn_0, real),
    field(AlgorithmCalibratedReference0Record, Kalpha_refB_p_el_0, real),
    field(AlgorithmCalibratedReference0Record, Kalpha_refB_p_ec_0, real),
    field(AlgorithmCalibratedReference0Record, C_L_refH, real),
    field(AlgorithmCalibratedReference0Record, C_K_refH, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refH_p_0, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refH_p_ti_0, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refH_p_zn_0, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refH_p_el_0, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refH_s_0, real),
    field(AlgorithmCalibratedReference0Record, Lalpha_refH_p_ec_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refH_s_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refH_p_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refH_p_ti_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refH_p_zn_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refH_p_el_0, real),
    field(AlgorithmCalibratedReference0Record, Lbeta_refH_p_ec_0, real),
    field(AlgorithmCalibratedReference0Record, Kalpha_refH_p_0, real),
    field(AlgorithmCalibratedReference0Record, Kalpha_refH_p_ti_0, real),
    field(AlgorithmCalibratedReference0Record, Kalpha_refH_p_zn_0, real),
    field(AlgorithmCalibratedReference0Record, Kalpha_refH_p_el_0, real),
    field(AlgorithmCalibratedReference0Record, Kalpha_refH_p_ec_0, real),
    field(AlgorithmCalibratedReference0Record, Lim1_tau, duration),
    field(AlgorithmCalibratedReference0Record, Lim2_tau, duration),
    field(AlgorithmCalibratedReference0Record, a_Bs1, real),
    field(AlgorithmCalibratedReference0Record, a_Bs2, real),
    field(AlgorithmCalibratedReference0Record, b_Bs1, real),
    field(AlgorithmCalibratedReference0Record, b_Bs2, real),
    field(AlgorithmCalibratedReference0Record, a_Bp1, real),
    field(AlgorithmCalibratedReference0Record, a_Bp2, real),
    field(AlgorithmCalibratedReference0Record, b_Bp1, real),
    field(AlgorithmCalibratedReference0Record, b_Bp2, real),
    field(AlgorithmCalibratedReference0Record, a_Bti1, real),
    field(AlgorithmCalibratedReference0Record, a_Bti2, real),
    field(AlgorithmCalibratedReference0Record, b_Bti1, real),
    field(AlgorithmCalibratedReference0Record, b_Bti2, real),
    field(AlgorithmCalibratedReference0Record, a_Bzn1, real),
    field(AlgorithmCalibratedReference0Record, a_Bzn2, real),
    field(AlgorithmCalibratedReference0Record, b_Bzn1, real),
    field(AlgorithmCalibratedReference0Record, b_Bzn2, real),
    field(AlgorithmCalibratedReference0Record, a_Bel1, real),
    field(AlgorithmCalibratedReference0Record, a_Bel2, real),
    field(AlgorithmCalibratedReference0Record, b_Bel1, real),
    field(AlgorithmCalibratedReference0Record, b_Bel2, real),
    field(AlgorithmCalibratedReference0Record, a_Bec1, real),
    field(AlgorithmCalibratedReference0Record, a_Bec2, real),
    field(AlgorithmCalibratedReference0Record, b_Bec1, real),
    field(AlgorithmCalibratedReference0Record, b_Bec2, real),
};
// The fields starting with Tref and the two Lim fields are durations; the others are reals. The
// order is not regular: Lalpha_refH_s_0 stands between two p fields, while Lalpha_refB_s_0 opens
// its group. Since offsetof finds each member, the order of these lines affects the order of keys
// and of reported changes, not where a value lands.
constexpr Layout kAlgorithmCalibratedReference0{"AlgorithmCalibratedReference0", kAlgorithmCalibratedReference0Fields};

// AlgorithmAccuracyChecksRecord
constexpr Field kAlgorithmAccuracyChecksFields[] = {
    field(AlgorithmAccuracyChecksRecord, Trefvj_0, duration),
    field(AlgorithmAccuracyChecksRecord, Lim_deriv_Cvj, real),
    field(AlgorithmAccuracyChecksRecord, Cvj_th, real),
    field(AlgorithmAccuracyChecksRecord, LimiteLbetavj, real),
    field(AlgorithmAccuracyChecksRecord, ValeurLbetavjlimite, real),
    field(AlgorithmAccuracyChecksRecord, Lbeta_refvj_0, real),
    field(AlgorithmAccuracyChecksRecord, Cvj_ajust, real),
};
// Trefvj_0 is the only duration. It passes through the conversion to int64_t, while the six reals
// are copied as doubles without conversion.
constexpr Layout kAlgorithmAccuracyChecks{"AlgorithmAccuracyChecks", kAlgorithmAccuracyChecksFields};

// AlgorithmResultChoicesRecord
constexpr Field kAlgorithmResultChoicesFields[] = {
    field(AlgorithmResultChoicesRecord, bd_el, flag),
    field(AlgorithmResultChoicesRecord, bd_zn, flag),
    field(AlgorithmResultChoicesRecord, bd_ti, flag),
    field(AlgorithmResultChoicesRecord, bd_ec, flag),
    field(AlgorithmResultChoicesRecord, Lalpha_0_limite, real),
    field(AlgorithmResultChoicesRecord, Lbeta_0_limite, real),
    field(AlgorithmResultChoicesRecord, Kalpha_0_limite, real),
    field(AlgorithmResultChoicesRecord, Kbeta_0_limite, real),
};
// The four flags are accessed as bool and the four limits as double. Any padding the compiler puts
// between them is covered by offsetof, so no entry depends on the size of the one before it.
constexpr Layout kAlgorithmResultChoices{"AlgorithmResultChoices", kAlgorithmResultChoicesFields};

// AlgorithmLivetimeChecksRecord
constexpr Field kAlgorithmLivetimeChecksFields[] = {
    field(AlgorithmLivetimeChecksRecord, Tau1_t0, duration),
    field(AlgorithmLivetimeChecksRecord, Tau1_t1, duration),
    field(AlgorithmLivetimeChecksRecord, Tau2_t0, duration),
    field(AlgorithmLivetimeChecksRecord, Tau2_t1, duration),
    field(AlgorithmLivetimeChecksRecord, Tau3_t0, duration),
    field(AlgorithmLivetimeChecksRecord, Tau3_t1, duration),
    field(AlgorithmLivetimeChecksRecord, Tau4_t0, duration),
    field(AlgorithmLivetimeChecksRecord, Tau4_t1, duration),
    field(AlgorithmLivetimeChecksRecord, amort_1, real),
    field(AlgorithmLivetimeChecksRecord, Tau5_t0, duration),
    field(AlgorithmLivetimeChecksRecord, Tau5_t1, duration),
    field(AlgorithmLivetimeChecksRecord, amort_2, real),
};
// The two amort fields are reals set among durations. Both kinds accept a JSON number and both
// fill eight bytes, so a wrong kind here would pass the document check and store a meaningless bit
// pattern. Compare each line with the member's type when changing it.
constexpr Layout kAlgorithmLivetimeChecks{"AlgorithmLivetimeChecks", kAlgorithmLivetimeChecksFields};

// AlgorithmConfigurationRecord
constexpr Field kAlgorithmConfigurationFields[] = {
    record(AlgorithmConfigurationRecord, globals, kAlgorithmGlobals),
    record(AlgorithmConfigurationRecord, particularities, kAlgorithmParticularities),
    record(AlgorithmConfigurationRecord, xRaylinesL, kAlgorithmXRaylinesL),
    record(AlgorithmConfigurationRecord, xRaylinesK, kAlgorithmXRaylinesK),
    record(AlgorithmConfigurationRecord, xRaylinesLb, kAlgorithmXRaylinesLb),
    record(AlgorithmConfigurationRecord, calibratedReference0, kAlgorithmCalibratedReference0),
    record(AlgorithmConfigurationRecord, accuracyChecks, kAlgorithmAccuracyChecks),
    record(AlgorithmConfigurationRecord, resultChoices, kAlgorithmResultChoices),
    record(AlgorithmConfigurationRecord, livetimeChecks, kAlgorithmLivetimeChecks),
};
// Made of sub-records only, so it stores no value itself. A file holding {"algorithm": {"globals":
// {"conf": 0.9}}} changes that one leaf, because overlay descends through objects and keeps their
// other keys.
constexpr Layout kAlgorithmConfiguration{"AlgorithmConfiguration", kAlgorithmConfigurationFields};

// InstrumentConfigurationRecord
constexpr Field kInstrumentConfigurationFields[] = {
    field(InstrumentConfigurationRecord, version, integer),
    record(InstrumentConfigurationRecord, dpp, kDPPConfiguration),
    record(InstrumentConfigurationRecord, storage, kStorageConfiguration),
    record(InstrumentConfigurationRecord, acq, kAcqConfiguration),
    record(InstrumentConfigurationRecord, algorithm, kAlgorithmConfiguration),
};
// The root of the configuration. Offsets add up from here: algorithm.globals.conf lies at the sum
// of the offsets of algorithm, globals and conf, each taken from its own record. The version field
// is an ordinary integer to the walk, compared and written like the rest.
constexpr Layout kInstrumentConfiguration{"InstrumentConfiguration", kInstrumentConfigurationFields};

// VersionRecord
constexpr Field kVersionFields[] = {
    field(VersionRecord, componentName, text),
    field(VersionRecord, version, text),
};
// The component name comes first because it is the key that ends the list. An entry whose file
// text leaves it out is still written with an empty text, not a null, so it counts as present and
// does not cut the list short.
constexpr Layout kVersion{"Version", kVersionFields};

// InstrumentCharacteristicsRecord
constexpr Field kInstrumentCharacteristicsFields[] = {
    field(InstrumentCharacteristicsRecord, dppSerialNumber, text),
    field(InstrumentCharacteristicsRecord, serialNumber, text),
    field(InstrumentCharacteristicsRecord, sourceSupplier, text),
    field(InstrumentCharacteristicsRecord, sourceNominalDecayRate, real),
    record(InstrumentCharacteristicsRecord, sourceInitialActivity, kSourceActivity),
    field(InstrumentCharacteristicsRecord, resolution, real),
    field(InstrumentCharacteristicsRecord, angle, real),
    field(InstrumentCharacteristicsRecord, minDetectorTemperature, real),
    field(InstrumentCharacteristicsRecord, maxDetectorTemperature, real),
    field(InstrumentCharacteristicsRecord, minAcceleratingVoltage, real),
    field(InstrumentCharacteristicsRecord, maxAcceleratingVoltage, real),
    records(InstrumentCharacteristicsRecord, versions, ZEL_VERSION_CAPACITY, kVersion),
};
// The root of the characteristics. The versions list is replaced whole: if the record holds three
// entries and the file gives one, the other two are shown as going to "(none)", field by field,
// and their slots are cleared when the record is written.
constexpr Layout kInstrumentCharacteristics{"InstrumentCharacteristics", kInstrumentCharacteristicsFields};

#undef field
#undef record
#undef texts
#undef records

}  // namespace

// The table is a constant with static storage, so the reference stays valid for the whole run. The
// signature has to match the layout pointer in RecordExchange, which stores this function and
// calls it whenever the table is needed.
const Layout& configuration_layout() { return kInstrumentConfiguration; }
// Must describe the same record type whose size and calls stand beside it in
// characteristics_exchange; another table's offsets would reach into the wrong members or past the
// block.
const Layout& characteristics_layout() { return kInstrumentCharacteristics; }

}  // namespace zelctl
