// Calibration against the instrument's own scale: it finds that scale from
// a wrong configured one and stays there over repeated calibrations; peaks
// under peakChannelMinCount, a scale over maxEvPerChannel and a stopped
// calibration leave the configuration as it was. The accuracy check's
// verdict, and the decision rules of the state file.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>

#include "codes.h"
#include "records.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

class Calibrations : public SimTest {
protected:
    void TearDown() override {
        SimTest::TearDown();
        if (!state_.empty()) unlink(state_.c_str());
    }
    // A state file with `text`, for --state.
    std::string state(const std::string& text) {
        char name[] = "/tmp/zel-sim-calibration-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        state_ = name;
        std::ofstream(state_) << text;
        return state_;
    }
    static Filled<InstrumentConfigurationRecord>& configuration() {
        static Filled<InstrumentConfigurationRecord>* c = nullptr;
        delete c;
        c = new Filled<InstrumentConfigurationRecord>();
        EXPECT_EQ(zel_get_configuration(&c->r), 0);
        collect_texts(*c);
        return *c;
    }
    static void change(const std::function<void(InstrumentConfigurationRecord&)>& edit) {
        InstrumentConfigurationRecord r = configuration().r;
        edit(r);
        ASSERT_EQ(zel_set_configuration(r), 0);
    }
    // Runs one calibration to its end: the stored measure's id.
    int32_t calibrate(int32_t after) {
        EXPECT_EQ(zel_startCalibration(), 0);
        return wait_for_measure_after(after, 20000);
    }
    std::string state_;
};

TEST_F(Calibrations, ACalibrationFindsTheInstrumentsScaleFromAWrongOneAndStaysThere) {
    start({"--rate-scale", "1000", "--speed", "200", "--seed", "4"});
    change([](InstrumentConfigurationRecord& r) {
        r.acq.measure.calibration.evChannel = 20.5;
        r.acq.measure.calibration.offset = 60.0;
    });
    int32_t id = 0;
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        id = calibrate(id);
        ASSERT_GT(id, 0);
        const CalibrationResultRecord& r = configuration().r.acq.measure.calibration;
        EXPECT_NEAR(r.evChannel, 20.0, 0.02);
        EXPECT_NEAR(r.offset, 0.0, 25.0);
        EXPECT_NEAR(r.channelPbLb, 631, 1);
        EXPECT_NEAR(r.channelWKa, 2966, 1);
    }
}

TEST_F(Calibrations, AGainDriftingWithTemperatureIsFollowedByTheNextCalibration) {
    // The detector's temperature peaks 150 simulated seconds after start,
    // 1.5 K above the middle of its limits: at 10000 ppm per kelvin the gain
    // is 1.5 % higher, and a calibration then finds it.
    // A low speed, so that a slow build's delays move the temperature little.
    start({"--gain-drift", "10000", "--rate-scale", "1000", "--speed", "100", "--seed", "6"});
    sleep_ms(1500);
    const int32_t id = calibrate(0);
    ASSERT_GT(id, 0);
    const CalibrationResultRecord& r = configuration().r.acq.measure.calibration;
    EXPECT_GT(r.evChannel, 20.0 * 1.005);  // 0.5 % or more for a calibration started 35 to 265 s in
    EXPECT_LT(r.evChannel, 20.0 * 1.02);
    // The measure that follows reads its lead on the new scale.
    ASSERT_EQ(zel_start_measure(custom_data({"lead=2"}), false), 0);
    static MeasureDetailRecord m;
    ASSERT_TRUE(zel_get_measure(wait_for_measure_after(id, 20000), &m));
    EXPECT_NEAR(m.detectionResult.value, 2.0, 0.25);
}

TEST_F(Calibrations, WhatTheCalibrationCannotTrustLeavesTheConfigurationAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::function<void(InstrumentConfigurationRecord&)> edit;
        bool stop;
        const char* logged;
    };
    const Case cases[] = {
        // A field instrument's source counts too few in the default 3 s.
        {"peaks under peakChannelMinCount", {"--rate-scale", "1"}, [](InstrumentConfigurationRecord&) {}, false,
         "under peakChannelMinCount"},
        {"a scale over maxEvPerChannel", {"--rate-scale", "1000"},
         [](InstrumentConfigurationRecord& r) { r.acq.calibration.maxEvPerChannel = 15.0; }, false,
         "over maxEvPerChannel"},
        // The default source: a calibration that is stopped needs no counts,
        // and a busy simulator (a loaded sanitizer build) kept the stop waiting.
        {"a stopped calibration", {"--speed", "5"},
         [](InstrumentConfigurationRecord& r) { r.acq.calibration.maxDuration = 100000000; }, true,
         "calibration stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.args);
        change([&](InstrumentConfigurationRecord& r) {
            c.edit(r);
            r.acq.measure.calibration.evChannel = 20.5;  // wrong, for a calibration to mend
        });
        const CalibrationResultRecord before = configuration().r.acq.measure.calibration;
        ASSERT_EQ(zel_startCalibration(), 0);
        if (c.stop) {
            sleep_ms(300);
            EXPECT_EQ(zel_request_stop_measure(), 0);
        }
        ASSERT_GT(wait_for_measure_after(0, 20000), 0);
        EXPECT_TRUE(eventually([&] { return sim_->errors().find(c.logged) != std::string::npos; }, 2000))
            << sim_->errors();
        const CalibrationResultRecord after = configuration().r.acq.measure.calibration;
        EXPECT_EQ(after.evChannel, before.evChannel);
        EXPECT_EQ(after.offset, before.offset);
        EXPECT_EQ(after.lastCalibrationDate, before.lastCalibrationDate);
        stop();
    }
}

TEST_F(Calibrations, AnAccuracyCheckGivesItsVerdictAgainstTheCheckSample) {
    struct Case {
        const char* name;
        std::function<void(InstrumentConfigurationRecord&)> edit;
        int32_t verdict;
    };
    const Case cases[] = {
        {"an instrument as configured", [](InstrumentConfigurationRecord&) {}, zelsim::kCheckPassed},
        // Its decay corrected from a year before the source's date: it reads
        // two and a half times too high.
        {"a wrong decay reference",
         [](InstrumentConfigurationRecord& r) { r.algorithm.globals.theta_0 -= 365LL * 86400; }, zelsim::kCheckFailed},
        {"a check too short to tell",
         [](InstrumentConfigurationRecord& r) { r.algorithm.accuracyChecks.Trefvj_0 = 500000; },
         zelsim::kCheckInconclusive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start({"--rate-scale", "20", "--speed", "500", "--seed", "2"});
        change(c.edit);
        ASSERT_EQ(startAccuracyCheck(), zelsim::kDone);
        const int32_t id = wait_for_measure_after(0, 20000);
        ASSERT_GT(id, 0);
        static MeasureDetailRecord m;
        ASSERT_TRUE(zel_get_measure(id, &m));
        EXPECT_EQ(m.detectionResult.decision, c.verdict) << m.detectionResult.value << " +- " << m.detectionResult.sigma;
        stop();
    }
}

TEST_F(Calibrations, TheStateFilesDecisionRuleDecides) {
    struct Case {
        const char* rule;
        const char* lead;
        int32_t decision;
    };
    // At the threshold a plain threshold is never inconclusive; a band of
    // 0.5 either side keeps 1.3 inconclusive however precise the reading.
    const Case cases[] = {
        {"{\"simulator\": {\"decisionRule\": \"threshold\"}}", "lead=1.6", zelsim::kPositive},
        {"{\"simulator\": {\"decisionRule\": \"threshold\"}}", "lead=0.4", zelsim::kNegative},
        {"{\"simulator\": {\"decisionRule\": \"band\", \"inconclusiveBand\": 0.5}}", "lead=1.3", zelsim::kInconclusive},
        {"{\"simulator\": {\"decisionRule\": \"band\", \"inconclusiveBand\": 0.5}}", "lead=2.0", zelsim::kPositive},
        {"{\"simulator\": {\"decisionRule\": \"interval\"}}", "lead=2.0", zelsim::kPositive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + c.lead);
        start({"--state", state(c.rule), "--rate-scale", "200", "--speed", "500"});
        ASSERT_EQ(zel_start_measure(custom_data({c.lead}), false), 0);
        const int32_t id = wait_for_measure_after(0, 20000);
        static MeasureDetailRecord m;
        ASSERT_TRUE(zel_get_measure(id, &m));
        EXPECT_EQ(m.detectionResult.decision, c.decision) << m.detectionResult.value;
        stop();
    }
    // A plain threshold at the threshold itself: never inconclusive.
    start({"--state", state("{\"simulator\": {\"decisionRule\": \"threshold\"}}"), "--speed", "500"});
    int32_t id = 0;
    for (int k = 0; k < 5; ++k) {
        ASSERT_EQ(zel_start_measure(custom_data({"lead=1.0"}), false), 0);
        id = wait_for_measure_after(id, 20000);
        static MeasureDetailRecord m;
        ASSERT_TRUE(zel_get_measure(id, &m));
        EXPECT_NE(m.detectionResult.decision, zelsim::kInconclusive);
    }
}

}  // namespace
