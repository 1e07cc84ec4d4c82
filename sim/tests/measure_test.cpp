// Whole runs at high speed, seen through the library: the notifications
// while a run goes, the stored measure at its end, and how a run ends.
#include <algorithm>

#include "codes.h"
#include "records.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

// Each test begins with a running simulator and a registered observer, in that order, because the
// registration is a call the simulator must answer. A fatal failure in SetUp makes GoogleTest skip
// the test body.
class Measures : public SimTest {
protected:
    void SetUp() override {
        start();
        ASSERT_EQ(observe(), 0);
    }

    // The stored measure `id`, whole.
    static MeasureDetailRecord& fetch(int32_t id) {
        // One static record serves each call, so the returned reference shows the newest fetch:
        // copy what you need before fetching again. It is cleared first, so values of an earlier
        // measure cannot pass for this one. The check is an EXPECT because ASSERT cannot be used
        // in a function that returns a value; after a failure the caller goes on.
        static MeasureDetailRecord detail;
        detail = MeasureDetailRecord{};
        EXPECT_TRUE(zel_get_measure(id, &detail));
        return detail;
    }

    // At least k, so that a wait also ends if too many arrive; exact counts are checked afterwards
    // on a snapshot.
    static bool detections(const Notified& n, std::size_t k) { return n.detections.size() >= k; }
};

TEST_F(Measures, AMeasureNotifiesGrowingSpectraThenOneDetectionAndIsStored) {
    const std::string lead = "lead=5";
    // With false the run does not stop at a certain decision but lasts the full 3 s, which is 60
    // ms at 50 times real speed.
    ASSERT_EQ(zel_start_measure(custom_data({lead}), false), 0);
    ASSERT_TRUE(Notifications::get().wait_for([](const Notified& n) { return detections(n, 1); }, 10000));
    sleep_ms(200);  // nothing more comes for this measure
    const Notified n = Notifications::get().snapshot();

    // Three spectra give the loop below two pairs to compare; with fewer than two it would check
    // nothing.
    ASSERT_GE(n.spectrum_totals.size(), 3u);
    for (std::size_t i = 1; i < n.spectrum_totals.size(); ++i)
        EXPECT_GT(n.spectrum_totals[i], n.spectrum_totals[i - 1]) << "spectrum " << i;
    for (std::size_t i = 1; i < n.spectrum_information.size(); ++i)
        EXPECT_GT(n.spectrum_information[i].duration, n.spectrum_information[i - 1].duration);
    EXPECT_EQ(n.detections.size(), 1u);

    MeasureSummaryRecord last{};
    ASSERT_TRUE(zel_get_lastMeasure(&last));
    EXPECT_GT(last.id, 0);
    const MeasureDetailRecord& m = fetch(last.id);
    // Compares as many channels as the last notified spectrum holds, starting at channel 0.
    EXPECT_TRUE(std::equal(n.last_spectrum.begin(), n.last_spectrum.end(), m.spectrum));
    EXPECT_EQ(m.spectrumInformation.duration, 3000000);  // the configured maxDuration
    EXPECT_GT(m.spectrumInformation.liveTime, 0);
    EXPECT_LT(m.spectrumInformation.liveTime, m.spectrumInformation.duration);
    EXPECT_DOUBLE_EQ(m.spectrumInformation.evChannel, 20.0);
    EXPECT_GT(m.spectrumInformation.startDate, 1700000000);
    EXPECT_EQ(m.detectionResult.decision, zelsim::kPositive);
    EXPECT_DOUBLE_EQ(m.detectionResult.value, n.detections[0].value);
    // The computed value only comes near the lead=5 put in: 4 to 6 passes. The line above is
    // strict because the notified and the stored value are the same result.
    EXPECT_NEAR(m.detectionResult.value, 5.0, 1.0);
}

TEST_F(Measures, IdentifiersIncreaseAndTheLastMeasuresComeNewestFirst) {
    int32_t previous = 0;
    for (int k = 0; k < 3; ++k) {
        // Half a simulated second, about 10 ms here. The loop waits for each measure to be stored
        // before the next start, since a start during a run is refused.
        EXPECT_EQ(zel_acquisition_byDuration(500000), 1);
        const int32_t id = wait_for_measure_after(previous, 10000);
        EXPECT_GT(id, previous);
        previous = id;
    }
    // The -1 marks entries the call has not written. Five are asked for and three exist, so
    // entries 0 to 2 change and entry 3 keeps its mark.
    MeasureSummaryRecord ids[5] = {{-1}, {-1}, {-1}, {-1}, {-1}};
    ASSERT_TRUE(getLastMeasures(5, ids));
    EXPECT_EQ(ids[0].id, previous);
    EXPECT_GT(ids[0].id, ids[1].id);
    EXPECT_GT(ids[1].id, ids[2].id);
    EXPECT_EQ(ids[3].id, -1);  // only three were kept
    // Room for two but one asked for: the second mark shows that nothing is written past the
    // requested count.
    MeasureSummaryRecord one[2] = {{-1}, {-1}};
    ASSERT_TRUE(getLastMeasures(1, one));
    EXPECT_EQ(one[0].id, previous);
    EXPECT_EQ(one[1].id, -1);
}

TEST_F(Measures, StopEndsTheRunEarlyAndStoresWhatWasCounted) {
    ASSERT_EQ(zel_acquisition_byDuration(1000LL * 1000000), 1);  // 1000 s, 20 s at this speed
    // Two spectra prove the run is under way with counts in it before the stop is sent; the
    // detection awaited next marks its end.
    ASSERT_TRUE(Notifications::get().wait_for([](const Notified& n) { return n.spectrum_totals.size() >= 2; }, 5000));
    EXPECT_EQ(zel_request_stop_measure(), 0);
    ASSERT_TRUE(Notifications::get().wait_for([](const Notified& n) { return detections(n, 1); }, 5000));
    MeasureSummaryRecord last{};
    ASSERT_TRUE(zel_get_lastMeasure(&last));
    const MeasureDetailRecord& m = fetch(last.id);
    EXPECT_GT(m.spectrumInformation.duration, 0);
    EXPECT_LT(m.spectrumInformation.duration, 1000LL * 1000000);
    long long total = 0;
    for (int32_t c : m.spectrum) total += c;
    EXPECT_GT(total, 0);
}

TEST_F(Measures, AbortStoresNothing) {
    ASSERT_EQ(zel_acquisition_byDuration(1000LL * 1000000), 1);
    ASSERT_TRUE(Notifications::get().wait_for([](const Notified& n) { return !n.spectrum_totals.empty(); }, 5000));
    EXPECT_TRUE(zel_abort());
    // 300 ms is 15 simulated seconds, time for a wrongly sent detection or stored measure to show
    // up. The simulator started empty, so any last measure found here could only be the aborted
    // one.
    sleep_ms(300);
    MeasureSummaryRecord last{};
    EXPECT_FALSE(zel_get_lastMeasure(&last));
    EXPECT_TRUE(Notifications::get().snapshot().detections.empty());
    // The instrument is free again.
    EXPECT_EQ(startAccuracyCheck(), zelsim::kDone);
}

TEST_F(Measures, AutoStopEndsOnceTheDecisionIsCertain) {
    const std::string lead = "lead=10";
    // True turns the automatic stop on. Ten is far above the default detection threshold of 1.0,
    // so the decision is certain well before the 3 s limit.
    ASSERT_EQ(zel_start_measure(custom_data({lead}), true), 0);
    ASSERT_TRUE(Notifications::get().wait_for([](const Notified& n) { return detections(n, 1); }, 10000));
    MeasureSummaryRecord last{};
    ASSERT_TRUE(zel_get_lastMeasure(&last));
    const MeasureDetailRecord& m = fetch(last.id);
    EXPECT_EQ(m.detectionResult.decision, zelsim::kPositive);
    EXPECT_LT(m.spectrumInformation.duration, 3000000);
    EXPECT_GE(m.spectrumInformation.duration, 500000);  // not before minDuration
}

TEST_F(Measures, ByCountsEndsOnceTheTotalIsReached) {
    EXPECT_EQ(zel_acquisition_byCount(20000), 1);
    const int32_t id = wait_for_measure_after(0, 10000);
    ASSERT_GT(id, 0);
    const MeasureDetailRecord& m = fetch(id);
    long long total = 0;
    for (int32_t c : m.spectrum) total += c;
    EXPECT_GE(total, 20000);
    // Counts arrive a period at a time, so the total can overshoot 20000 by part of one period.
    EXPECT_LT(total, 40000);  // it stopped at the period that reached it
}

TEST_F(Measures, ACalibrationWritesTheScaleItFindsIntoTheConfiguration) {
    // Long enough for the reference sample's L-beta peak to stand out.
    Filled<InstrumentConfigurationRecord> longer;
    ASSERT_EQ(zel_get_configuration(&longer.r), 0);
    collect_texts(longer);
    // 60 s instead of the default 3 s, about 1.2 s of real time, well inside the 20 s wait below.
    longer.r.acq.calibration.maxDuration = 60000000;
    ASSERT_EQ(zel_set_configuration(longer.r), 0);
    EXPECT_EQ(zel_startCalibration(), 0);
    const int32_t id = wait_for_measure_after(0, 20000);
    ASSERT_GT(id, 0);
    const int64_t started = fetch(id).spectrumInformation.startDate;
    Filled<InstrumentConfigurationRecord> c;
    ASSERT_EQ(zel_get_configuration(&c.r), 0);
    collect_texts(c);
    const CalibrationResultRecord& r = c.r.acq.measure.calibration;
    // The calibration carries the start date of its own measure, which ties the result to this
    // run.
    EXPECT_EQ(r.lastCalibrationDate, started);
    EXPECT_NEAR(r.channelPbLb, 631, 2);    // 12.61 keV at the instrument's 20 eV per channel
    EXPECT_NEAR(r.channelWKa, 2966, 2);    // 59.32 keV
    // Two peaks fix the scale: (59320 - 12610) eV / (2966 - 631) channels is about 20.004 eV per
    // channel. Both peaks being 2 channels off in opposite directions would shift it by about
    // 0.03, still within 0.1.
    EXPECT_NEAR(r.evChannel, 20.0, 0.1);
    EXPECT_NEAR(r.offset, 0.0, 100.0);
}

TEST_F(Measures, StatusArrivesEverySimulatedSecondWithinTheLimits) {
    // No run is started, so each status must say idle; three are due within about 60 ms.
    ASSERT_TRUE(Notifications::get().wait_for([](const Notified& n) { return n.statuses.size() >= 3; }, 5000));
    const Notified n = Notifications::get().snapshot();
    for (const StatusNotificationRecord& s : n.statuses) {
        EXPECT_EQ(s.status, zelsim::kIdle);
        EXPECT_GE(s.conditions.temperature, -30.0);
        EXPECT_LE(s.conditions.temperature, -20.0);
        EXPECT_EQ(s.conditions.acceleratingVoltage, 0.0);  // an isotope source
        EXPECT_TRUE(s.conditions.readyForAcquisition);
        EXPECT_TRUE(s.conditions.acceptableTemperature);
        EXPECT_TRUE(s.conditions.acceptableAcceleratingVoltage);
    }
}

TEST_F(Measures, AnUnregisteredObserverGetsNothingMore) {
    ASSERT_TRUE(Notifications::get().wait_for([](const Notified& n) { return !n.statuses.empty(); }, 5000));
    ASSERT_EQ(zel_unregisterObserver(), 0);
    observing_ = false;
    sleep_ms(100);  // what was on its way
    // The clear must follow the pause, or a status already on its way would count as sent after
    // the unregistration.
    Notifications::get().clear();
    sleep_ms(300);  // 15 simulated seconds
    EXPECT_TRUE(Notifications::get().snapshot().statuses.empty());
}

}  // namespace
