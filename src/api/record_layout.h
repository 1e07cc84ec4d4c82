// The interface records' 32-bit layouts, checked where the library is
// built for a 32-bit process: every size and every field offset, as a host
// declares them. (On 64-bit builds pointers are wider and the records
// differ; nothing there relies on these numbers.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/zel_dotnet.h"

#if UINTPTR_MAX == 0xFFFFFFFFu

// Expands to two assertions, the last without its semicolon, so each use supplies one. #record
// turns the argument into text, so a failed build names the record. Alignment is checked apart
// from size because it decides where a record may start inside another one or in an array. A
// 32-bit ABI that puts doubles in structs on 4-byte boundaries, as the i386 System V ABI does,
// stops here with alignment 4 instead of 8.
#define ZEL_LAYOUT(record, size, alignment)                                   \
    static_assert(sizeof(record) == (size), #record ": size");                \
    static_assert(alignof(record) == (alignment), #record ": alignment")
// Catches what a size check cannot: two doubles that trade places leave the size unchanged but
// move both offsets. Only the position is tested, not the type, so an int64_t turned into a double
// at the same offset would still pass and has to be compared with the host's declaration by hand.
#define ZEL_AT(record, field, offset) \
    static_assert(offsetof(record, field) == (offset), #record "." #field ": offset")

// This record is embedded in InstrumentCharacteristicsRecord at 24 and in CalibrationResultRecord
// at 32, so a change in its size moves every field that follows it in both.
ZEL_LAYOUT(SourceActivityRecord, 16, 8);
ZEL_AT(SourceActivityRecord, sourceDecayRate, 0);
ZEL_AT(SourceActivityRecord, sourceActivityDate, 8);

// Two 4-byte pointers. With no 8-byte member the alignment stays 4, and array entries follow each
// other every 8 bytes.
ZEL_LAYOUT(VersionRecord, 8, 4);
ZEL_AT(VersionRecord, componentName, 0);
ZEL_AT(VersionRecord, version, 4);

// Three pointers end at byte 12, but the first double needs a multiple of 8 and so starts at 16.
// The end needs no padding: 88 + 40 = 128, already a multiple of 8.
ZEL_LAYOUT(InstrumentCharacteristicsRecord, 128, 8);
ZEL_AT(InstrumentCharacteristicsRecord, dppSerialNumber, 0);
ZEL_AT(InstrumentCharacteristicsRecord, serialNumber, 4);
ZEL_AT(InstrumentCharacteristicsRecord, sourceSupplier, 8);
// 12: a 4-byte gap
ZEL_AT(InstrumentCharacteristicsRecord, sourceNominalDecayRate, 16);
ZEL_AT(InstrumentCharacteristicsRecord, sourceInitialActivity, 24);
// The nested activity record is stored inline, not through a pointer, so resolution follows at 24
// + 16 = 40.
ZEL_AT(InstrumentCharacteristicsRecord, resolution, 40);
ZEL_AT(InstrumentCharacteristicsRecord, angle, 48);
ZEL_AT(InstrumentCharacteristicsRecord, minDetectorTemperature, 56);
ZEL_AT(InstrumentCharacteristicsRecord, maxDetectorTemperature, 64);
ZEL_AT(InstrumentCharacteristicsRecord, minAcceleratingVoltage, 72);
ZEL_AT(InstrumentCharacteristicsRecord, maxAcceleratingVoltage, 80);
ZEL_AT(InstrumentCharacteristicsRecord, versions, 88);
// An offset shows only where an array starts; this pins its length as well: 5 entries of 8 bytes.
// The member is named without an object, which sizeof allows because it does not evaluate its
// operand.
static_assert(sizeof(InstrumentCharacteristicsRecord::versions) == 40, "versions: 5 entries");

ZEL_LAYOUT(PropertyRecord, 4, 4);
ZEL_AT(PropertyRecord, name, 0);

// 4 + 50 * 4 = 204, with no padding since nothing here needs more than 4-byte alignment.
// zel_start_measure takes this record by value with autoStop after it, so on a 32-bit x86 stack a
// host that declares another size would have its flag read from the wrong slot.
ZEL_LAYOUT(MeasureCustomDataRecord, 204, 4);
ZEL_AT(MeasureCustomDataRecord, sampleType, 0);
ZEL_AT(MeasureCustomDataRecord, properties, 4);
static_assert(sizeof(MeasureCustomDataRecord::properties) == 200, "properties: 50 entries");

// The size is also the stride of the array that getLastMeasures fills: ids[3] lies at byte 12.
ZEL_LAYOUT(MeasureSummaryRecord, 4, 4);
ZEL_AT(MeasureSummaryRecord, id, 0);

// Five 8-byte fields without gaps. The record is embedded in both MeasureDetailRecord and
// SpectrumNotificationRecord, so a field added here shifts the channels of the latter.
ZEL_LAYOUT(SpectrumInformationRecord, 40, 8);
ZEL_AT(SpectrumInformationRecord, startDate, 0);
ZEL_AT(SpectrumInformationRecord, duration, 8);
ZEL_AT(SpectrumInformationRecord, liveTime, 16);
ZEL_AT(SpectrumInformationRecord, evChannel, 24);
ZEL_AT(SpectrumInformationRecord, offset, 32);

// The fields end at byte 20, and the size is rounded up to 24 so that the doubles of a following
// array element stay aligned. The padding counts when the record is embedded: in
// MeasureDetailRecord the next field starts at 32768 + 24 = 32792, not at 32788.
ZEL_LAYOUT(DetectionResultRecord, 24, 8);
ZEL_AT(DetectionResultRecord, value, 0);
ZEL_AT(DetectionResultRecord, sigma, 8);
ZEL_AT(DetectionResultRecord, decision, 16);
// 20: a 4-byte gap

ZEL_LAYOUT(MeasureDetailRecord, 32832, 8);
// The channels take 8192 * 4 = 32768 bytes, a multiple of 8, so the detection result follows with
// no gap. The record then ends at 32792 + 40 = 32832.
ZEL_AT(MeasureDetailRecord, spectrum, 0);
ZEL_AT(MeasureDetailRecord, detectionResult, 32768);
ZEL_AT(MeasureDetailRecord, spectrumInformation, 32792);
static_assert(sizeof(MeasureDetailRecord::spectrum) == 8192 * 4, "spectrum: 8192 channels");

// Two doubles fill 16 bytes and the three flags take one byte each, up to 19; alignment 8 rounds
// the size to 24. A host that marshals the flags as 4-byte BOOLs would place them at 16, 20 and 24
// and miss the last two.
ZEL_LAYOUT(ConditionsRecord, 24, 8);
ZEL_AT(ConditionsRecord, temperature, 0);
ZEL_AT(ConditionsRecord, acceleratingVoltage, 8);
ZEL_AT(ConditionsRecord, readyForAcquisition, 16);
ZEL_AT(ConditionsRecord, acceptableTemperature, 17);
ZEL_AT(ConditionsRecord, acceptableAcceleratingVoltage, 18);
// 19: a 5-byte gap
static_assert(sizeof(bool) == 1, "flags are one byte");

// The nested conditions contain doubles and so carry alignment 8, which moves them from byte 4 to
// byte 8; 8 + 24 gives 32.
ZEL_LAYOUT(StatusNotificationRecord, 32, 8);
ZEL_AT(StatusNotificationRecord, status, 0);
// 4: a 4-byte gap
ZEL_AT(StatusNotificationRecord, conditions, 8);

// Here the information precedes the channels, the reverse of MeasureDetailRecord, so one record
// cannot be read through the other's declaration. 40 + 32768 = 32808 is a multiple of 8 and needs
// no padding at the end.
ZEL_LAYOUT(SpectrumNotificationRecord, 32808, 8);
ZEL_AT(SpectrumNotificationRecord, information, 0);
ZEL_AT(SpectrumNotificationRecord, data, 40);
static_assert(sizeof(SpectrumNotificationRecord::data) == 8192 * 4, "data: 8192 channels");

// Pointers alone give alignment 4, which lets this record start at byte 4 of
// InstrumentConfigurationRecord, right after the version.
ZEL_LAYOUT(DPPConfigurationRecord, 400, 4);
ZEL_AT(DPPConfigurationRecord, amptekConfig, 0);

ZEL_LAYOUT(DataSetConfigurationRecord, 8, 4);
ZEL_AT(DataSetConfigurationRecord, name, 0);
ZEL_AT(DataSetConfigurationRecord, sequenceMaxValue, 4);

// Same size as DPPConfigurationRecord, but made of 50 pairs of a pointer and an integer rather
// than 100 pointers.
ZEL_LAYOUT(StorageConfigurationRecord, 400, 4);
ZEL_AT(StorageConfigurationRecord, dataSets, 0);

// The lone 32-bit count ends at 20, so the next double waits until 24. The last two integers share
// one 8-byte unit, 32 to 40, and leave no padding.
ZEL_LAYOUT(CalibrationConfigurationRecord, 40, 8);
ZEL_AT(CalibrationConfigurationRecord, minDuration, 0);
ZEL_AT(CalibrationConfigurationRecord, maxDuration, 8);
ZEL_AT(CalibrationConfigurationRecord, peakChannelMinCount, 16);
// 20: a 4-byte gap
ZEL_AT(CalibrationConfigurationRecord, maxEvPerChannel, 24);
ZEL_AT(CalibrationConfigurationRecord, peakWidthComputation, 32);
ZEL_AT(CalibrationConfigurationRecord, halfSmoothingWidth, 36);

// Each channel number is a 32-bit integer followed by a double, hence a gap after both. Grouping
// the two integers would save 8 bytes but break every host that declares this order.
ZEL_LAYOUT(CalibrationResultRecord, 72, 8);
ZEL_AT(CalibrationResultRecord, channelPbLb, 0);
// 4: a 4-byte gap
ZEL_AT(CalibrationResultRecord, energyPbLb, 8);
ZEL_AT(CalibrationResultRecord, channelWKa, 16);
// 20: a 4-byte gap
ZEL_AT(CalibrationResultRecord, energyWKa, 24);
ZEL_AT(CalibrationResultRecord, sourceActivity, 32);
ZEL_AT(CalibrationResultRecord, evChannel, 48);
ZEL_AT(CalibrationResultRecord, lastCalibrationDate, 56);
ZEL_AT(CalibrationResultRecord, offset, 64);

ZEL_LAYOUT(ReferenceInformationRecord, 24, 8);
ZEL_AT(ReferenceInformationRecord, leadConcentration, 0);
ZEL_AT(ReferenceInformationRecord, leadLaIntensity, 8);
ZEL_AT(ReferenceInformationRecord, leadLbIntensity, 16);

// The calibration result is inline: 8 + 72 = 80 for the reference values, then 80 + 24 = 104.
ZEL_LAYOUT(MeasureConfigurationRecord, 104, 8);
ZEL_AT(MeasureConfigurationRecord, leadDetectionThreshold, 0);
ZEL_AT(MeasureConfigurationRecord, calibration, 8);
ZEL_AT(MeasureConfigurationRecord, referenceInformation, 80);

ZEL_LAYOUT(AcqConfigurationRecord, 168, 8);
ZEL_AT(AcqConfigurationRecord, frequency, 0);
ZEL_AT(AcqConfigurationRecord, calibration, 8);
ZEL_AT(AcqConfigurationRecord, measure, 48);
// The byte array needs no alignment and starts where measure ends, 48 + 104 = 152. Although never
// exchanged, it must stay: without it this record would be 152 bytes long and the algorithm group
// of InstrumentConfigurationRecord would move from 976 to 960.
ZEL_AT(AcqConfigurationRecord, reserved, 152);

// Nine 8-byte fields, with dates, a duration and doubles mixed. As all have the same width, these
// checks cannot tell an integer field from a floating one.
ZEL_LAYOUT(AlgorithmGlobalsRecord, 72, 8);
ZEL_AT(AlgorithmGlobalsRecord, theta_0, 0);
ZEL_AT(AlgorithmGlobalsRecord, t_0, 8);
ZEL_AT(AlgorithmGlobalsRecord, t_1, 16);
ZEL_AT(AlgorithmGlobalsRecord, A_0, 24);
ZEL_AT(AlgorithmGlobalsRecord, seuil_regl, 32);
ZEL_AT(AlgorithmGlobalsRecord, Compton_mini, 40);
ZEL_AT(AlgorithmGlobalsRecord, conf, 48);
ZEL_AT(AlgorithmGlobalsRecord, T_demivie, 56);
ZEL_AT(AlgorithmGlobalsRecord, Max_i_0Pb, 64);

ZEL_LAYOUT(AlgorithmParticularitiesRecord, 48, 8);
ZEL_AT(AlgorithmParticularitiesRecord, LimPONEBaKalpha_0, 0);
ZEL_AT(AlgorithmParticularitiesRecord, LimPONEZnKalpha_0, 8);
ZEL_AT(AlgorithmParticularitiesRecord, LimZnKalpha_0, 16);
ZEL_AT(AlgorithmParticularitiesRecord, LimTiKalpha_0, 24);
ZEL_AT(AlgorithmParticularitiesRecord, Min_ip_ec, 32);
ZEL_AT(AlgorithmParticularitiesRecord, Max_ip_ec, 40);

// Twenty doubles end at byte 160 and the single flag adds one byte, yet the size becomes 168. That
// rounding puts xRaylinesK at 120 + 168 = 288 in AlgorithmConfigurationRecord.
ZEL_LAYOUT(AlgorithmXRaylinesLRecord, 168, 8);
ZEL_AT(AlgorithmXRaylinesLRecord, LimiteLalpha, 0);
ZEL_AT(AlgorithmXRaylinesLRecord, ValeurLalphalimite, 8);
ZEL_AT(AlgorithmXRaylinesLRecord, LimiteLbeta, 16);
ZEL_AT(AlgorithmXRaylinesLRecord, ValeurLbetalimite, 24);
ZEL_AT(AlgorithmXRaylinesLRecord, LEL, 32);
ZEL_AT(AlgorithmXRaylinesLRecord, LZN, 40);
ZEL_AT(AlgorithmXRaylinesLRecord, LET, 48);
ZEL_AT(AlgorithmXRaylinesLRecord, CrefB_L, 56);
ZEL_AT(AlgorithmXRaylinesLRecord, CrefH_L, 64);
ZEL_AT(AlgorithmXRaylinesLRecord, EXP_A, 72);
ZEL_AT(AlgorithmXRaylinesLRecord, EXP_B, 80);
ZEL_AT(AlgorithmXRaylinesLRecord, RLbetaLalpha_lim, 88);
ZEL_AT(AlgorithmXRaylinesLRecord, RLbetaLalpha_lim_2, 96);
ZEL_AT(AlgorithmXRaylinesLRecord, plage_L, 104);
ZEL_AT(AlgorithmXRaylinesLRecord, booster_L1, 112);
ZEL_AT(AlgorithmXRaylinesLRecord, booster_Lel, 120);
ZEL_AT(AlgorithmXRaylinesLRecord, booster_Lzn, 128);
ZEL_AT(AlgorithmXRaylinesLRecord, booster_Lti, 136);
ZEL_AT(AlgorithmXRaylinesLRecord, booster_Lec, 144);
ZEL_AT(AlgorithmXRaylinesLRecord, C_L_max, 152);
ZEL_AT(AlgorithmXRaylinesLRecord, P_K, 160);
// 161: a 7-byte gap

ZEL_LAYOUT(AlgorithmXRaylinesKRecord, 112, 8);
ZEL_AT(AlgorithmXRaylinesKRecord, LimiteKalpha, 0);
ZEL_AT(AlgorithmXRaylinesKRecord, ValeurKalphalimite, 8);
ZEL_AT(AlgorithmXRaylinesKRecord, KEL, 16);
ZEL_AT(AlgorithmXRaylinesKRecord, KZN, 24);
ZEL_AT(AlgorithmXRaylinesKRecord, KET, 32);
ZEL_AT(AlgorithmXRaylinesKRecord, KEC, 40);
ZEL_AT(AlgorithmXRaylinesKRecord, CrefB_K, 48);
ZEL_AT(AlgorithmXRaylinesKRecord, CrefH_K, 56);
ZEL_AT(AlgorithmXRaylinesKRecord, plage_K, 64);
ZEL_AT(AlgorithmXRaylinesKRecord, booster_K1, 72);
ZEL_AT(AlgorithmXRaylinesKRecord, booster_Kel, 80);
ZEL_AT(AlgorithmXRaylinesKRecord, booster_Kzn, 88);
ZEL_AT(AlgorithmXRaylinesKRecord, booster_Kti, 96);
ZEL_AT(AlgorithmXRaylinesKRecord, booster_Kec, 104);

ZEL_LAYOUT(AlgorithmXRaylinesLbRecord, 80, 8);
ZEL_AT(AlgorithmXRaylinesLbRecord, Lb_EC, 0);
ZEL_AT(AlgorithmXRaylinesLbRecord, Lb_EL, 8);
ZEL_AT(AlgorithmXRaylinesLbRecord, Lb_ET, 16);
ZEL_AT(AlgorithmXRaylinesLbRecord, Lb_ZN, 24);
ZEL_AT(AlgorithmXRaylinesLbRecord, plage_Lb, 32);
ZEL_AT(AlgorithmXRaylinesLbRecord, booster_Lb1, 40);
ZEL_AT(AlgorithmXRaylinesLbRecord, booster_Lb_ec, 48);
ZEL_AT(AlgorithmXRaylinesLbRecord, booster_Lb_el, 56);
ZEL_AT(AlgorithmXRaylinesLbRecord, booster_Lb_ti, 64);
ZEL_AT(AlgorithmXRaylinesLbRecord, booster_Lb_zn, 72);

// 74 fields of 8 bytes make 592. Equal widths mean that a swapped pair would leave the size
// intact, so only the offset checks by name hold the order.
ZEL_LAYOUT(AlgorithmCalibratedReference0Record, 592, 8);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefB_s, 0);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefB_p, 8);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefB_ti, 16);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefB_zn, 24);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefB_el, 32);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefB_ec, 40);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefH_s, 48);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefH_p, 56);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefH_ti, 64);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefH_zn, 72);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefH_el, 80);
ZEL_AT(AlgorithmCalibratedReference0Record, TrefH_ec, 88);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refB_s_0, 96);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refB_p_0, 104);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refB_p_ti_0, 112);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refB_p_zn_0, 120);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refB_p_el_0, 128);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refB_p_ec_0, 136);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refB_s_0, 144);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refB_p_0, 152);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refB_p_ti_0, 160);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refB_p_zn_0, 168);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refB_p_el_0, 176);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refB_p_ec_0, 184);
ZEL_AT(AlgorithmCalibratedReference0Record, Kalpha_refB_p_0, 192);
ZEL_AT(AlgorithmCalibratedReference0Record, Kalpha_refB_p_ti_0, 200);
ZEL_AT(AlgorithmCalibratedReference0Record, Kalpha_refB_p_zn_0, 208);
ZEL_AT(AlgorithmCalibratedReference0Record, Kalpha_refB_p_el_0, 216);
ZEL_AT(AlgorithmCalibratedReference0Record, Kalpha_refB_p_ec_0, 224);
ZEL_AT(AlgorithmCalibratedReference0Record, C_L_refH, 232);
ZEL_AT(AlgorithmCalibratedReference0Record, C_K_refH, 240);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refH_p_0, 248);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refH_p_ti_0, 256);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refH_p_zn_0, 264);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refH_p_el_0, 272);
// Here the order departs from the refB fields: Lalpha_refH_s_0 comes fifth, at 280, while
// Lalpha_refB_s_0 leads its run at 96. An offset in one run therefore cannot be derived from the
// other by adding a constant.
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refH_s_0, 280);
ZEL_AT(AlgorithmCalibratedReference0Record, Lalpha_refH_p_ec_0, 288);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refH_s_0, 296);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refH_p_0, 304);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refH_p_ti_0, 312);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refH_p_zn_0, 320);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refH_p_el_0, 328);
ZEL_AT(AlgorithmCalibratedReference0Record, Lbeta_refH_p_ec_0, 336);
ZEL_AT(AlgorithmCalibratedReference0Record, Kalpha_refH_p_0, 344);
ZEL_AT(AlgorithmCalibratedReference0Record, Kalpha_refH_p_ti_0, 352);
ZEL_AT(AlgorithmCalibratedReference0Record, Kalpha_refH_p_zn_0, 360);
ZEL_AT(AlgorithmCalibratedReference0Record, Kalpha_refH_p_el_0, 368);
ZEL_AT(AlgorithmCalibratedReference0Record, Kalpha_refH_p_ec_0, 376);
// Two durations stand among the doubles; a host must declare them as 64-bit integers, or it would
// read their bits as floating-point values.
ZEL_AT(AlgorithmCalibratedReference0Record, Lim1_tau, 384);
ZEL_AT(AlgorithmCalibratedReference0Record, Lim2_tau, 392);
// From here on, six groups of four doubles, 32 bytes each, in the order a1, a2, b1, b2: they start
// at 400, 432, 464, 496, 528 and 560, and the last ends at 592.
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bs1, 400);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bs2, 408);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bs1, 416);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bs2, 424);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bp1, 432);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bp2, 440);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bp1, 448);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bp2, 456);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bti1, 464);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bti2, 472);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bti1, 480);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bti2, 488);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bzn1, 496);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bzn2, 504);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bzn1, 512);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bzn2, 520);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bel1, 528);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bel2, 536);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bel1, 544);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bel2, 552);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bec1, 560);
ZEL_AT(AlgorithmCalibratedReference0Record, a_Bec2, 568);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bec1, 576);
ZEL_AT(AlgorithmCalibratedReference0Record, b_Bec2, 584);

ZEL_LAYOUT(AlgorithmAccuracyChecksRecord, 56, 8);
ZEL_AT(AlgorithmAccuracyChecksRecord, Trefvj_0, 0);
ZEL_AT(AlgorithmAccuracyChecksRecord, Lim_deriv_Cvj, 8);
ZEL_AT(AlgorithmAccuracyChecksRecord, Cvj_th, 16);
ZEL_AT(AlgorithmAccuracyChecksRecord, LimiteLbetavj, 24);
ZEL_AT(AlgorithmAccuracyChecksRecord, ValeurLbetavjlimite, 32);
ZEL_AT(AlgorithmAccuracyChecksRecord, Lbeta_refvj_0, 40);
ZEL_AT(AlgorithmAccuracyChecksRecord, Cvj_ajust, 48);

// Four one-byte flags fill bytes 0 to 3, and the first double moves up to 8. The flags run el, zn,
// ti, ec, unlike the ti, zn, el, ec order of the TrefB and TrefH fields.
ZEL_LAYOUT(AlgorithmResultChoicesRecord, 40, 8);
ZEL_AT(AlgorithmResultChoicesRecord, bd_el, 0);
ZEL_AT(AlgorithmResultChoicesRecord, bd_zn, 1);
ZEL_AT(AlgorithmResultChoicesRecord, bd_ti, 2);
ZEL_AT(AlgorithmResultChoicesRecord, bd_ec, 3);
// 4: a 4-byte gap
ZEL_AT(AlgorithmResultChoicesRecord, Lalpha_0_limite, 8);
ZEL_AT(AlgorithmResultChoicesRecord, Lbeta_0_limite, 16);
ZEL_AT(AlgorithmResultChoicesRecord, Kalpha_0_limite, 24);
ZEL_AT(AlgorithmResultChoicesRecord, Kbeta_0_limite, 32);

ZEL_LAYOUT(AlgorithmLivetimeChecksRecord, 96, 8);
ZEL_AT(AlgorithmLivetimeChecksRecord, Tau1_t0, 0);
ZEL_AT(AlgorithmLivetimeChecksRecord, Tau1_t1, 8);
ZEL_AT(AlgorithmLivetimeChecksRecord, Tau2_t0, 16);
ZEL_AT(AlgorithmLivetimeChecksRecord, Tau2_t1, 24);
ZEL_AT(AlgorithmLivetimeChecksRecord, Tau3_t0, 32);
ZEL_AT(AlgorithmLivetimeChecksRecord, Tau3_t1, 40);
ZEL_AT(AlgorithmLivetimeChecksRecord, Tau4_t0, 48);
ZEL_AT(AlgorithmLivetimeChecksRecord, Tau4_t1, 56);
// This double sits between the Tau4 and Tau5 pairs, so Tau5_t0 is at 72 and breaks the 16-byte
// step of the earlier pairs.
ZEL_AT(AlgorithmLivetimeChecksRecord, amort_1, 64);
ZEL_AT(AlgorithmLivetimeChecksRecord, Tau5_t0, 72);
ZEL_AT(AlgorithmLivetimeChecksRecord, Tau5_t1, 80);
ZEL_AT(AlgorithmLivetimeChecksRecord, amort_2, 88);

// Each offset is the sum of the sizes before it, for example 480 + 592 = 1072 for accuracyChecks.
// All nine groups have sizes that are multiples of 8, so no gap appears between them; resizing one
// moves every later group.
ZEL_LAYOUT(AlgorithmConfigurationRecord, 1264, 8);
ZEL_AT(AlgorithmConfigurationRecord, globals, 0);
ZEL_AT(AlgorithmConfigurationRecord, particularities, 72);
ZEL_AT(AlgorithmConfigurationRecord, xRaylinesL, 120);
ZEL_AT(AlgorithmConfigurationRecord, xRaylinesK, 288);
ZEL_AT(AlgorithmConfigurationRecord, xRaylinesLb, 400);
ZEL_AT(AlgorithmConfigurationRecord, calibratedReference0, 480);
ZEL_AT(AlgorithmConfigurationRecord, accuracyChecks, 1072);
ZEL_AT(AlgorithmConfigurationRecord, resultChoices, 1128);
ZEL_AT(AlgorithmConfigurationRecord, livetimeChecks, 1168);

// 4 + 400 + 400 = 804 is not a multiple of 8, so acq starts at 808; then 808 + 168 = 976 and 976 +
// 1264 = 2240. zel_set_configuration takes the whole record by value, so the caller's size must
// match exactly.
ZEL_LAYOUT(InstrumentConfigurationRecord, 2240, 8);
ZEL_AT(InstrumentConfigurationRecord, version, 0);
ZEL_AT(InstrumentConfigurationRecord, dpp, 4);
ZEL_AT(InstrumentConfigurationRecord, storage, 404);
// 804: a 4-byte gap
ZEL_AT(InstrumentConfigurationRecord, acq, 808);
ZEL_AT(InstrumentConfigurationRecord, algorithm, 976);

// These arrays fill their records completely, so the record size already fixes the byte count;
// stating count times entry size ties it to the capacity the host must declare.
static_assert(sizeof(DPPConfigurationRecord::amptekConfig) == 100 * 4, "amptekConfig: 100 texts");
static_assert(sizeof(StorageConfigurationRecord::dataSets) == 50 * 8, "dataSets: 50 entries");
static_assert(sizeof(AcqConfigurationRecord::reserved) == 16, "acq: 16 bytes not exchanged");

#undef ZEL_LAYOUT
#undef ZEL_AT

#endif
