// Every operation the simulator serves, through the library: what the
// library returns and fills matches the simulator's state, and sets round
// trip.
#include <cstring>
#include <functional>

#include "codes.h"
#include "records.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

// These tests register no observer: they judge the simulator by return values and by reading its
// state back. The get overloads fill a record and collect its texts.
class Operations : public SimTest {
protected:
    void SetUp() override { start({"--speed", "1"}); }  // a run outlasts the calls that see it

    void get(Filled<InstrumentCharacteristicsRecord>& c) {
        // A failed ASSERT leaves only this helper, before the texts are collected; the calling
        // test goes on with an unfilled record.
        ASSERT_EQ(zel_get_characteristics(&c.r), 0);
        collect_texts(c);
    }
    void get(Filled<InstrumentConfigurationRecord>& c) {
        ASSERT_EQ(zel_get_configuration(&c.r), 0);
        collect_texts(c);
    }
};

TEST_F(Operations, CharacteristicsDescribeThePlausibleDefaultInstrument) {
    Filled<InstrumentCharacteristicsRecord> c;
    get(c);
    EXPECT_EQ(text(c.r.serialNumber), "ZEL-SIM-0001");
    EXPECT_FALSE(text(c.r.dppSerialNumber).empty());
    EXPECT_FALSE(text(c.r.sourceSupplier).empty());
    EXPECT_DOUBLE_EQ(c.r.resolution, 300.0);  // CdTe, at 5.9 keV
    EXPECT_LT(c.r.minDetectorTemperature, c.r.maxDetectorTemperature);
    // An isotope source: no tube, no accelerating voltage.
    EXPECT_EQ(c.r.minAcceleratingVoltage, 0.0);
    EXPECT_EQ(c.r.maxAcceleratingVoltage, 0.0);
    EXPECT_GT(c.r.sourceInitialActivity.sourceActivityDate, 0);
    EXPECT_GT(c.r.sourceInitialActivity.sourceDecayRate, 0.0);
    // The whole array is walked, so the default instrument must fill each version entry, with no
    // blank ones at the end.
    for (const VersionRecord& v : c.r.versions) {
        EXPECT_FALSE(text(v.componentName).empty());
        EXPECT_FALSE(text(v.version).empty());
    }
}

TEST_F(Operations, CharacteristicsRoundTripOneFieldOfEveryKind) {
    Filled<InstrumentCharacteristicsRecord> before;
    get(before);
    // A shallow copy: the text pointers still lead to the texts of before, which must therefore
    // outlive the set call. The versions array is copied with the record, so replacing a pointer
    // in changed leaves before.r as it was for the comparisons below.
    InstrumentCharacteristicsRecord changed = before.r;
    // The record takes plain writable char pointers, so these strings must stay alive and
    // unmodified until the set call has returned.
    std::string serial = "ZEL-TEST-42", version = "9.9.9";
    changed.serialNumber = &serial[0];                        // text
    changed.resolution = 165.5;                               // real
    changed.sourceInitialActivity.sourceActivityDate += 86400;  // date, in a sub-record
    changed.versions[2].version = &version[0];                // a text in the record list
    ASSERT_EQ(zel_set_characteristics(changed), 0);

    // Read into a fresh record, so the checks see what the simulator kept and not what was sent.
    Filled<InstrumentCharacteristicsRecord> after;
    get(after);
    EXPECT_EQ(text(after.r.serialNumber), serial);
    EXPECT_DOUBLE_EQ(after.r.resolution, 165.5);
    EXPECT_EQ(after.r.sourceInitialActivity.sourceActivityDate, changed.sourceInitialActivity.sourceActivityDate);
    EXPECT_EQ(text(after.r.versions[2].version), version);
    // The rest as it was.
    EXPECT_EQ(text(after.r.dppSerialNumber), text(before.r.dppSerialNumber));
    EXPECT_EQ(text(after.r.versions[2].componentName), text(before.r.versions[2].componentName));
    EXPECT_DOUBLE_EQ(after.r.maxDetectorTemperature, before.r.maxDetectorTemperature);
}

TEST_F(Operations, ConfigurationHoldsTheDefaultScaleThresholdAndTexts) {
    Filled<InstrumentConfigurationRecord> c;
    get(c);
    EXPECT_DOUBLE_EQ(c.r.acq.measure.calibration.evChannel, 20.0);
    // The measure tests lean on this threshold: their leads of 3, 5 and 10 lie above it.
    // ResetRestoresTheDefaults expects the same 1.0 back.
    EXPECT_DOUBLE_EQ(c.r.acq.measure.leadDetectionThreshold, 1.0);
    EXPECT_EQ(c.r.acq.frequency, 250000);
    EXPECT_EQ(c.r.acq.calibration.maxDuration, 3000000);
    EXPECT_FALSE(text(c.r.dpp.amptekConfig[0]).empty());
    EXPECT_EQ(text(c.r.storage.dataSets[0].name), "measures");
    EXPECT_DOUBLE_EQ(c.r.algorithm.globals.conf, 0.95);
}

TEST_F(Operations, ConfigurationRoundTripOneFieldOfEveryKind) {
    Filled<InstrumentConfigurationRecord> before;
    get(before);
    InstrumentConfigurationRecord changed = before.r;
    std::string dpp_text = "peaking_time_us=6.4", data_set = "archive";
    changed.version = 7;                                          // integer
    changed.acq.measure.leadDetectionThreshold = 0.7;             // real
    changed.algorithm.xRaylinesL.P_K = true;                      // flag
    changed.acq.calibration.minDuration = 750000;                 // duration
    changed.algorithm.livetimeChecks.Tau5_t1 = 12500000;          // duration, deep
    changed.algorithm.globals.theta_0 += 3600;                    // date
    changed.acq.measure.calibration.sourceActivity.sourceDecayRate = 0.003;  // real, deep
    // The list ends at its first null pointer, so n becomes the index of the first free entry. The
    // capacity is tested before the entry is read, and the assertion below stops the test if the
    // list is already full, before anything is written past its end.
    int n = 0;
    while (n < ZEL_DPP_TEXT_CAPACITY && changed.dpp.amptekConfig[n]) ++n;
    ASSERT_LT(n, ZEL_DPP_TEXT_CAPACITY);
    changed.dpp.amptekConfig[n] = &dpp_text[0];                  // one more text in the list
    // Entry 0 holds the default data set, measures; this gives entry 1 a name and a maximum of its
    // own.
    changed.storage.dataSets[1].name = &data_set[0];              // a record in the list
    changed.storage.dataSets[1].sequenceMaxValue = 321;
    ASSERT_EQ(zel_set_configuration(changed), 0);

    Filled<InstrumentConfigurationRecord> after;
    get(after);
    EXPECT_EQ(after.r.version, 7);
    EXPECT_DOUBLE_EQ(after.r.acq.measure.leadDetectionThreshold, 0.7);
    EXPECT_TRUE(after.r.algorithm.xRaylinesL.P_K);
    // Bytes are compared, so new members are covered without being named here. Padding counts too,
    // and a text pointer added to the algorithm record would differ by address even when the text
    // is equal.
    EXPECT_EQ(after.r.acq.calibration.minDuration, 750000);
    EXPECT_EQ(after.r.algorithm.livetimeChecks.Tau5_t1, 12500000);
    EXPECT_EQ(after.r.algorithm.globals.theta_0, changed.algorithm.globals.theta_0);
    EXPECT_DOUBLE_EQ(after.r.acq.measure.calibration.sourceActivity.sourceDecayRate, 0.003);
    EXPECT_EQ(text(after.r.dpp.amptekConfig[n]), dpp_text);
    EXPECT_EQ(text(after.r.storage.dataSets[1].name), data_set);
    EXPECT_EQ(after.r.storage.dataSets[1].sequenceMaxValue, 321);
    // Every number of the algorithm came back as it was sent.
    EXPECT_EQ(std::memcmp(&after.r.algorithm, &changed.algorithm, sizeof changed.algorithm), 0);
}

TEST_F(Operations, ResetRestoresTheDefaults) {
    Filled<InstrumentConfigurationRecord> before;
    get(before);
    InstrumentConfigurationRecord changed = before.r;
    // Any value but the default 1.0 would do; otherwise the last check could not tell a reset from
    // no change.
    changed.acq.measure.leadDetectionThreshold = 2.5;
    ASSERT_EQ(zel_set_configuration(changed), 0);
    EXPECT_TRUE(zel_reset_configuration());
    Filled<InstrumentConfigurationRecord> after;
    get(after);
    EXPECT_DOUBLE_EQ(after.r.acq.measure.leadDetectionThreshold, 1.0);
}

TEST_F(Operations, StatusesReachTheExportsThatPassThemOn) {
    EXPECT_TRUE(zel_set_logLevel(0, 3));
    EXPECT_TRUE(zel_set_logLevel(0, 2));
    // Without a stored measure.
    MeasureSummaryRecord last{};
    // With no stored measure the export returns false and sets the id to 0. That differs from a
    // malformed reply, after which the faults test finds its record untouched.
    last.id = 77;
    EXPECT_FALSE(zel_get_lastMeasure(&last));
    EXPECT_EQ(last.id, 0);
    // An empty list is a success, unlike a missing last measure: the call returns true and the
    // entries keep their -5.
    MeasureSummaryRecord ids[3] = {{-5}, {-5}, {-5}};
    EXPECT_TRUE(getLastMeasures(3, ids));
    EXPECT_EQ(ids[0].id, -5);
    static MeasureDetailRecord detail;
    EXPECT_FALSE(zel_get_measure(12345, &detail));
    // Arguments the simulator refuses.
    EXPECT_EQ(zel_acquisition_byCount(0), 0);
    // The acquisition exports answer 1 for started and 0 for refused, where most others answer 0
    // for success and kRefused for a refusal.
    EXPECT_EQ(zel_acquisition_byDuration(-1000000), 0);
    // Runs, and a second start while one runs.
    EXPECT_EQ(startAccuracyCheck(), zelsim::kDone);
    // At real speed the first check is still running, so this one is refused, and so is the
    // acquisition after it. From here the order matters: each abort or stop frees the instrument
    // for the next start.
    EXPECT_EQ(startAccuracyCheck(), zelsim::kRefused);
    EXPECT_EQ(zel_acquisition_byCount(1000), 0);
    EXPECT_TRUE(zel_abort());
    EXPECT_EQ(zel_acquisition_byCount(1000), 1);
    EXPECT_EQ(zel_request_stop_measure(), 0);
    // Sent straight after the stop, with no wait: the instrument must be free by the time the stop
    // has answered.
    EXPECT_EQ(zel_acquisition_byDuration(2500000), 1);
    EXPECT_TRUE(zel_abort());
    EXPECT_EQ(zel_startCalibration(), 0);
}

// What the instrument cannot do in its present state is refused, and the
// library passes the refusal on: nothing reads as success.
TEST_F(Operations, WhatTheInstrumentCannotDoNowIsRefused) {
    // Static, so that the lambdas in the table can use the records without capturing them. They
    // are read before any run starts and sent back unchanged, so a refusal cannot be due to their
    // contents.
    static InstrumentConfigurationRecord configuration;
    static InstrumentCharacteristicsRecord characteristics;
    ASSERT_EQ(zel_get_configuration(&configuration), 0);
    ASSERT_EQ(zel_get_characteristics(&characteristics), 0);
    struct Case {
        const char* what;
        bool while_running;  // asked while a measure goes, or with nothing running
        std::function<int32_t()> call;
        int32_t refused;  // the export's result for a refusal
    };
    // The refusal value depends on the export: kRefused where a status is passed on, 0 for the
    // acquisition and for the reset, whose false is cast to an integer.
    const Case cases[] = {
        {"a stop with nothing running", false, [] { return zel_request_stop_measure(); }, zelsim::kRefused},
        {"a second measure", true, [] { return zel_start_measure(custom_data({}), false); }, zelsim::kRefused},
        {"a calibration during a measure", true, [] { return zel_startCalibration(); }, zelsim::kRefused},
        {"an accuracy check during a measure", true, [] { return startAccuracyCheck(); }, zelsim::kRefused},
        {"an acquisition during a measure", true, [] { return zel_acquisition_byCount(1000); }, 0},
        {"a configuration set during a measure", true, [] { return zel_set_configuration(configuration); },
         zelsim::kRefused},
        {"a configuration reset during a measure", true, [] { return int32_t(zel_reset_configuration()); }, 0},
        {"a characteristics set during a measure", true, [] { return zel_set_characteristics(characteristics); },
         zelsim::kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.while_running) {
            // Each such case starts its own measure. If the one before were still running, this
            // start would be refused and the test would end here.
            ASSERT_EQ(zel_start_measure(custom_data({}), false), 0);
        }
        EXPECT_EQ(c.call(), c.refused);
        if (c.while_running) {
            // A stop with nothing running gives kRefused, as the first case shows, so 0 proves the
            // measure survived the refused call. It also frees the instrument for the next case.
            EXPECT_EQ(zel_request_stop_measure(), 0) << "the refusal ended the running measure";
        }
    }
    // With nothing running, the same configuration is accepted again.
    EXPECT_EQ(zel_set_configuration(configuration), 0);
    // Both calls were refused during a measure; their success now shows that the run was the
    // reason.
    EXPECT_TRUE(zel_reset_configuration());
}

}  // namespace
