// The synthetic spectra, as a host sees them in stored measures: the lines
// of lead, of the shield, the fillers and the source where the instrument's
// own scale puts them, with the intensities xraylib gives them; the lead
// signal against content, overcoat and self-absorption; the source's decay
// and its correction; decisions on either side of the threshold; and
// repeatable spectra from a seed.
#include <cmath>
#include <vector>

#include "codes.h"
#include "records.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

constexpr double kEv = 20.0;  // the instrument's scale, which the default configuration holds

// The detector's width (Fano law, CdTe, 300 eV at 5.9 keV), in channels.
double fwhm_channels(double energy) {
    const double k = 2.3548 * 2.3548 * 0.15 * 4.43;
    return std::sqrt(300.0 * 300.0 - k * 5898.75 + k * energy) / kEv;
}

// The centroid of the counts above a straight background drawn between the
// two side windows, over +-1 FWHM around `energy`; and the net counts.
struct Peak {
    double centroid = 0.0;
    double net = 0.0;
};
Peak peak_at(const int32_t* spectrum, double energy) {
    const double channel = energy / kEv;
    const long c = std::lround(channel), h = std::max(2L, std::lround(fwhm_channels(energy)));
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

double sum(const int32_t* spectrum, double from_ev, double to_ev) {
    double s = 0.0;
    for (long k = std::lround(from_ev / kEv); k < std::lround(to_ev / kEv); ++k) s += spectrum[k];
    return s;
}

class Spectra : public SimTest {
protected:
    // Runs a measure with these properties to its end and fetches it.
    const MeasureDetailRecord& measure(const std::vector<std::string>& properties, int32_t& last_id) {
        static MeasureDetailRecord detail;
        EXPECT_EQ(zel_start_measure(custom_data(properties), false), 0);
        last_id = wait_for_measure_after(last_id, 20000);
        detail = MeasureDetailRecord{};
        EXPECT_TRUE(zel_get_measure(last_id, &detail));
        return detail;
    }
    const MeasureDetailRecord& measure(double lead, int32_t& last_id) {
        return measure({"lead=" + std::to_string(lead)}, last_id);
    }
    // A long acquisition by duration of the default sample (--lead).
    const MeasureDetailRecord& acquire(double seconds, int32_t& last_id) {
        static MeasureDetailRecord detail;
        EXPECT_EQ(zel_acquisition_byDuration(static_cast<long long>(seconds * 1e6)), 1);
        last_id = wait_for_measure_after(last_id, 20000);
        detail = MeasureDetailRecord{};
        EXPECT_TRUE(zel_get_measure(last_id, &detail));
        return detail;
    }
};

TEST_F(Spectra, EachLineLiesWithinOneChannelOfItsEnergyOnTheInstrumentsScale) {
    start({"--lead", "5", "--speed", "2000", "--rate-scale", "200", "--seed", "7"});
    int32_t id = 0;
    const MeasureDetailRecord& m = acquire(200.0, id);
    // Lines that the detector does not resolve from a neighbour are at the
    // blend's energy (by radiative rate), and a neighbour's tail may pull
    // them by a channel more.
    struct Line {
        const char* name;
        double energy, channels;
    };
    const Line lines[] = {
        {"Pb La1", 10551.2, 1.0},        {"Pb Lb1", 12614.4, 1.0},       {"Pb Ka2", 72804.5, 1.0},
        {"Pb Ka1", 74969.3, 1.0},        {"W Ka1", 59318.2, 1.0},        {"Pb Lg1", 14764.8, 3.0},
        {"W Ka2", 57981.0, 3.0},         {"W Kb1 + Kb3", 67143.0, 3.0},  {"Zn Ka1 + Ka2", 8631.0, 3.0},
        {"Ba Ka1 + Ka2", 32061.0, 3.0},  {"Ba Kb1 + Kb3", 36353.0, 3.0},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.name);
        const Peak p = peak_at(m.spectrum, l.energy);
        EXPECT_GT(p.net, 200.0);
        EXPECT_NEAR(p.centroid, l.energy / kEv, l.channels);
    }
    // The K-alpha doublet the right way round: K-alpha1 the stronger, the
    // other at 0.595 of its rate (less the detector's slightly higher
    // efficiency at 72.8 keV).
    const double ka1 = peak_at(m.spectrum, 74969.3).net, ka2 = peak_at(m.spectrum, 72804.5).net;
    EXPECT_NEAR(ka2 / ka1, 0.60, 0.05);
}

TEST_F(Spectra, TheSourceLinesScatterWhereTheGeometryPutsThem) {
    start({"--lead", "0", "--speed", "2000", "--rate-scale", "200", "--seed", "8"});
    int32_t id = 0;
    const MeasureDetailRecord& m = acquire(200.0, id);
    // The 122 and 136 keV lines scatter by Compton to 83-100 keV at this
    // geometry (130 degrees, +-15); nothing scatters to the middle of the
    // range.
    long top = std::lround(40000.0 / kEv);
    for (long k = top; k < std::lround(110000.0 / kEv); ++k)
        if (m.spectrum[k] > m.spectrum[top]) top = k;
    EXPECT_GT(top * kEv, 82000.0);
    EXPECT_LT(top * kEv, 100000.0);
    EXPECT_GT(sum(m.spectrum, 82000.0, 100000.0) / 18.0, 3.0 * sum(m.spectrum, 45000.0, 55000.0) / 10.0);
    // The 14.41 keV line's elastic peak stands out beside its own Compton
    // peak just below, which pulls its centroid up to 200 eV.
    const Peak p = peak_at(m.spectrum, 14413.0);
    EXPECT_GT(p.net, 200.0);
    EXPECT_NEAR(p.centroid, 14413.0 / kEv, 10.0);
}

TEST_F(Spectra, TheConfiguredScaleNamesTheSpectrumButDoesNotMoveItsLines) {
    start({"--lead", "20", "--speed", "2000", "--rate-scale", "100", "--seed", "7"});
    Filled<InstrumentConfigurationRecord> c;
    ASSERT_EQ(zel_get_configuration(&c.r), 0);
    collect_texts(c);
    c.r.acq.measure.calibration.evChannel = 19.0;
    c.r.acq.measure.calibration.offset = 40.0;
    ASSERT_EQ(zel_set_configuration(c.r), 0);
    int32_t id = 0;
    const MeasureDetailRecord& m = acquire(100.0, id);
    EXPECT_DOUBLE_EQ(m.spectrumInformation.evChannel, 19.0);
    EXPECT_DOUBLE_EQ(m.spectrumInformation.offset, 40.0);
    EXPECT_NEAR(peak_at(m.spectrum, 74969.3).centroid, 74969.3 / kEv, 1.0);
}

TEST_F(Spectra, LeadSignalsFollowContentOvercoatAndSelfAbsorption) {
    start({"--speed", "2000", "--rate-scale", "200", "--seed", "3"});
    int32_t id = 0;
    struct Reading {
        double la, ka1, value;
    };
    const auto read = [&](const std::vector<std::string>& properties) {
        const MeasureDetailRecord& m = measure(properties, id);
        return Reading{peak_at(m.spectrum, 10551.2).net, peak_at(m.spectrum, 74969.3).net, m.detectionResult.value};
    };
    const Reading one = read({"lead=1"}), six = read({"lead=6"}), buried = read({"lead=1", "depth_um=250"});
    // K grows in proportion; L flattens, the lead absorbing its own L lines.
    EXPECT_NEAR(six.ka1 / one.ka1, 6.0, 0.8);
    EXPECT_LT(six.la / one.la, 4.5);
    // Under 250 um of overcoat L-alpha loses half and more, K-alpha almost nothing.
    EXPECT_LT(buried.la / one.la, 0.6);
    EXPECT_GT(buried.ka1 / one.ka1, 0.9);
    // The detection reads each of them near its lead content.
    EXPECT_NEAR(one.value, 1.0, 0.15);
    EXPECT_NEAR(six.value, 6.0, 0.6);
    EXPECT_NEAR(buried.value, 1.0, 0.2);
}

TEST_F(Spectra, TheSourceDecaysOverTheCalendarAndTheDetectionCorrectsForIt) {
    // The source's date is 2026-01-01 and Co-57's half-life 271.7 days.
    struct Case {
        const char* date;
        double activity;  // of the initial
    };
    const Case cases[] = {{"2026-01-01", 1.0}, {"2027-01-01", 0.394}};
    double first_total = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        start({"--speed", "2000", "--rate-scale", "100", "--seed", "5", "--date", c.date});
        int32_t id = 0;
        const MeasureDetailRecord& m = measure(2.0, id);
        double total = 0.0;
        for (int32_t k : m.spectrum) total += k;
        total /= static_cast<double>(m.spectrumInformation.liveTime);
        if (first_total == 0.0) first_total = total;
        EXPECT_NEAR(total / first_total, c.activity, 0.03);
        EXPECT_NEAR(m.detectionResult.value, 2.0, 0.25);
        stop();
    }
}

TEST_F(Spectra, ATenthOfTheThresholdIsNegativeAndTenTimesItPositiveInRepeatedRuns) {
    start({"--speed", "500"});
    int32_t id = 0;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const MeasureDetailRecord& low = measure(0.1, id);
        EXPECT_EQ(low.detectionResult.decision, zelsim::kNegative) << low.detectionResult.value;
        EXPECT_NEAR(low.detectionResult.value, 0.1, 4.0 * low.detectionResult.sigma);
        EXPECT_LT(low.detectionResult.sigma, 0.1);
        const MeasureDetailRecord& high = measure(10.0, id);
        EXPECT_EQ(high.detectionResult.decision, zelsim::kPositive) << high.detectionResult.value;
        // Beyond the upper references, and L flattening: a wider sigma.
        EXPECT_NEAR(high.detectionResult.value, 10.0, 4.0 * high.detectionResult.sigma);
        EXPECT_LT(high.detectionResult.sigma, 1.5);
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

TEST_F(Spectra, TheSameSeedGivesTheSameSpectraWheneverTheRunStarts) {
    // Two simulators of one seed, their runs started at different moments:
    // the n-th measure of each holds the same counts; the next one others.
    std::vector<std::vector<int32_t>> spectra[2];
    for (int sim = 0; sim < 2; ++sim) {
        start({"--seed", "99", "--speed", "500"});
        if (sim == 1) sleep_ms(700);  // other status notifications before, another clock
        int32_t id = 0;
        for (int k = 0; k < 2; ++k) {
            const MeasureDetailRecord& m = measure(1.5, id);
            spectra[sim].emplace_back(m.spectrum, m.spectrum + 8192);
        }
        stop();
    }
    EXPECT_EQ(spectra[0][0], spectra[1][0]);
    EXPECT_EQ(spectra[0][1], spectra[1][1]);
    EXPECT_NE(spectra[0][0], spectra[0][1]);
}

}  // namespace
