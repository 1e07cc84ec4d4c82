// A stored measure's channels, its CSV and its plot: the channels the
// server sent are told from the rest, energies follow the measure's scale,
// and the plot's lead markers sit where the path puts those energies.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spectrum.h"

namespace zelctl {
namespace {

Measure sample(std::size_t channels, double ev_channel, double offset) {
    Measure m;
    m.id = 12;
    for (std::size_t ch = 0; ch < channels; ++ch)
        m.counts.push_back(static_cast<int32_t>(1000.0 * std::exp(-std::pow((double(ch) - channels / 4.0) / 20.0, 2))));
    m.information.evChannel = ev_channel;
    m.information.offset = offset;
    m.detection = {1.25, 0.125, 1};
    return m;
}

TEST(Spectrum, OnlyTheChannelsTheServerSentCount) {
    auto record = std::make_unique<MeasureDetailRecord>();
    preset_channels(*record);
    for (int ch = 0; ch < 2048; ++ch) record->spectrum[ch] = ch % 7;  // zeros too
    record->spectrumInformation.evChannel = 20;
    const Measure m = measure_from(5, *record);
    ASSERT_EQ(m.counts.size(), 2048u);
    EXPECT_EQ(m.counts[2046], 2046 % 7);
    EXPECT_EQ(total_counts(m.counts), [] { int64_t s = 0; for (int ch = 0; ch < 2048; ++ch) s += ch % 7; return s; }());

    std::fill(std::begin(record->spectrum), std::end(record->spectrum), 3);
    EXPECT_EQ(measure_from(5, *record).counts.size(), std::size_t(ZEL_SPECTRUM_CHANNELS));
}

TEST(Spectrum, CsvHasOneRowPerChannelWithItsEnergy) {
    const Measure m = sample(4, 10.0, -50.0);
    EXPECT_EQ(spectrum_csv(m), "channel,energy_keV,counts\n"
                               "0,-0.050000,997\n"
                               "1,-0.040000,1000\n"
                               "2,-0.030000,997\n"
                               "3,-0.020000,990\n");
    const Measure big = sample(1024, 20.0, 0.0);
    std::istringstream csv(spectrum_csv(big));
    std::string line;
    std::getline(csv, line);
    int rows = 0;
    while (std::getline(csv, line)) {
        int ch, counts;
        double kev;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf,%d", &ch, &kev, &counts), 3) << line;
        EXPECT_EQ(ch, rows);
        EXPECT_NEAR(kev, ch * 0.02, 1e-9);
        EXPECT_EQ(counts, big.counts[static_cast<std::size_t>(ch)]);
        ++rows;
    }
    EXPECT_EQ(rows, 1024);
}

// The text of an attribute within the element that starts at `from`.
std::string attribute(const std::string& svg, std::size_t from, const std::string& name) {
    const std::size_t end = svg.find('>', from);
    const std::size_t at = svg.find(" " + name + "=\"", from);
    if (at == std::string::npos || at > end) return "";
    const std::size_t start = at + name.size() + 3;
    return svg.substr(start, svg.find('"', start) - start);
}

// The path's points, in order.
std::vector<std::pair<double, double>> path_points(const std::string& svg) {
    const std::size_t at = svg.find("<path id=\"spectrum\"");
    EXPECT_NE(at, std::string::npos);
    std::vector<std::pair<double, double>> points;
    std::istringstream d(attribute(svg, at, "d"));
    char command;
    double x, y;
    while (d >> command >> x >> y) points.emplace_back(x, y);
    return points;
}

double marker_x(const std::string& svg, const std::string& id) {
    const std::size_t at = svg.find("id=\"" + id + "\"");
    if (at == std::string::npos) return NAN;
    return std::stod(attribute(svg, svg.find("<line", at), "x1"));
}

TEST(Spectrum, PlotMarksTheLeadLinesOnTheMeasuresEnergyScale) {
    for (const auto& [ev, offset] : {std::pair{10.0, 0.0}, std::pair{20.0, -100.0}, std::pair{12.5, 300.0}}) {
        const Measure m = sample(8192, ev, offset);
        const std::string svg = spectrum_svg(m, false);
        const auto points = path_points(svg);
        ASSERT_EQ(points.size(), m.counts.size());
        const double e0 = energy_kev(m.information, 0), e1 = energy_kev(m.information, 8191);
        const double x0 = points.front().first, x1 = points.back().first;
        for (const EmissionLine& line : kLeadLines) {
            const double expected = x0 + (line.kev - e0) / (e1 - e0) * (x1 - x0);
            if (line.kev > e1) {
                EXPECT_TRUE(std::isnan(marker_x(svg, line.id))) << line.id << " is off the axis";
            } else {
                EXPECT_NEAR(marker_x(svg, line.id), expected, 0.02) << line.id << " at " << ev << " eV/channel";
            }
        }
        EXPECT_NE(svg.find("Measure 12: lead 1.250 \xc2\xb1 0.125 mg/cm"), std::string::npos);
    }
}

TEST(Spectrum, CountAxisLinearOrLogarithmic) {
    const Measure m = sample(512, 20.0, 0.0);
    for (bool log : {false, true}) {
        const auto points = path_points(spectrum_svg(m, log));
        ASSERT_EQ(points.size(), 512u);
        const double floor = points.front().second;  // channel 0 holds 0 counts
        const std::size_t peak = 128;
        EXPECT_LT(points[peak].second, floor - 200) << "the peak rises well above the floor";
        // Halfway up on the count scale: 500 counts linear, about 31 on log.
        const double half = (points[peak].second + floor) / 2;
        std::size_t ch = peak;
        while (ch > 0 && points[ch].second < half) --ch;
        const int32_t counts_at_half = m.counts[ch];
        if (log)
            EXPECT_LT(counts_at_half, 100);
        else
            EXPECT_GT(counts_at_half, 350);
    }
}

}  // namespace
}  // namespace zelctl
