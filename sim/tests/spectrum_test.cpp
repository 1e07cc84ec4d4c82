// The synthetic spectra, as a host sees them in stored measures: the lead
// lines where the configured energy scale puts them, a lead signal that
// grows with the lead content, and decisions on either side of the
// threshold that hold over repeated runs.
#include <cmath>

#include "codes.h"
#include "records.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

constexpr double kResolution = 180.0;  // eV at 6 keV, the default characteristics

double fwhm_channels(double energy, double ev_per_channel) {
    return kResolution * std::sqrt(energy / 6000.0) / ev_per_channel;
}

// The centroid of the counts above a straight background drawn between the
// two side windows, over +-1 FWHM around `channel`; and the net counts.
struct Peak {
    double centroid = 0.0;
    double net = 0.0;
};
Peak peak_near(const int32_t* spectrum, double channel, double half) {
    const long c = std::lround(channel), h = std::lround(half);
    auto mean = [&](long from, long to) {
        double s = 0.0;
        for (long k = from; k <= to; ++k) s += spectrum[k];
        return s / static_cast<double>(to - from + 1);
    };
    const double left = mean(c - 2 * h, c - h - 1), right = mean(c + h + 1, c + 2 * h);
    Peak p;
    double weighted = 0.0;
    for (long k = c - h; k <= c + h; ++k) {
        const double background = left + (right - left) * static_cast<double>(k - (c - 2 * h)) / (4.0 * h);
        const double net = spectrum[k] - background;
        p.net += net;
        weighted += net * static_cast<double>(k);
    }
    p.centroid = weighted / p.net;
    return p;
}

class Spectra : public SimTest {
protected:
    // Runs a measure of `lead` mg/cm2 to its end and fetches it.
    const MeasureDetailRecord& measure(double lead, int32_t& last_id) {
        static MeasureDetailRecord detail;
        const std::string property = "lead=" + std::to_string(lead);
        EXPECT_EQ(zel_start_measure(custom_data({property}), false), 0);
        last_id = wait_for_measure_after(last_id, 10000);
        detail = MeasureDetailRecord{};
        EXPECT_TRUE(zel_get_measure(last_id, &detail));
        return detail;
    }
};

TEST_F(Spectra, EachLeadLineLiesWithinOneChannelOfItsEnergyOnTheConfiguredScale) {
    start({"--lead", "20", "--speed", "2000", "--seed", "7"});
    // Another scale than the default, so that the lines must move with it.
    Filled<InstrumentConfigurationRecord> c;
    ASSERT_EQ(zel_get_configuration(&c.r), 0);
    collect_texts(c);
    const double ev = 9.5, offset = 40.0;
    c.r.acq.measure.calibration.evChannel = ev;
    c.r.acq.measure.calibration.offset = offset;
    ASSERT_EQ(zel_set_configuration(c.r), 0);

    ASSERT_EQ(zel_acquisition_byDuration(200LL * 1000000), 1);
    const int32_t id = wait_for_measure_after(0, 20000);
    static MeasureDetailRecord m;
    ASSERT_TRUE(zel_get_measure(id, &m));
    EXPECT_DOUBLE_EQ(m.spectrumInformation.evChannel, ev);
    EXPECT_DOUBLE_EQ(m.spectrumInformation.offset, offset);

    for (double energy : {10550.0, 12610.0, 72800.0, 75000.0}) {
        SCOPED_TRACE(energy);
        const double expected = (energy - offset) / ev;
        const Peak p = peak_near(m.spectrum, expected, fwhm_channels(energy, ev));
        EXPECT_GT(p.net, 1000.0);
        EXPECT_NEAR(p.centroid, expected, 1.0);
    }
}

TEST_F(Spectra, TheNetLeadSignalGrowsWithTheLeadContent) {
    start({"--speed", "500"});
    int32_t id = 0;
    double previous_net = -1e9, previous_value = -1e9;
    for (double lead : {0.0, 0.5, 2.0, 8.0}) {
        SCOPED_TRACE(lead);
        const MeasureDetailRecord& m = measure(lead, id);
        const double lb = 12610.0 / 10.0;  // the default scale
        const double net = peak_near(m.spectrum, lb, fwhm_channels(12610.0, 10.0)).net;
        EXPECT_GT(net, previous_net);
        EXPECT_GT(m.detectionResult.value, previous_value);
        EXPECT_GT(m.detectionResult.sigma, 0.0);
        previous_net = net;
        previous_value = m.detectionResult.value;
    }
}

TEST_F(Spectra, ATenthOfTheThresholdIsNegativeAndTenTimesItPositiveInRepeatedRuns) {
    start({"--speed", "500"});
    int32_t id = 0;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const MeasureDetailRecord& low = measure(0.1, id);
        EXPECT_EQ(low.detectionResult.decision, zelsim::kNegative) << low.detectionResult.value;
        EXPECT_NEAR(low.detectionResult.value, 0.1, 0.1);
        const MeasureDetailRecord& high = measure(10.0, id);
        EXPECT_EQ(high.detectionResult.decision, zelsim::kPositive) << high.detectionResult.value;
        EXPECT_NEAR(high.detectionResult.value, 10.0, 1.0);
    }
}

TEST_F(Spectra, ASampleAtTheThresholdIsMostlyInconclusive) {
    start({"--speed", "500"});
    int32_t id = 0;
    int inconclusive = 0;
    for (int run = 0; run < 20; ++run) inconclusive += measure(1.0, id).detectionResult.decision == zelsim::kInconclusive;
    // At 95 % one-sided confidence each run is inconclusive with a chance of
    // about 90 %: fewer than half would be a wrong sigma or decision.
    EXPECT_GE(inconclusive, 10);
}

}  // namespace
