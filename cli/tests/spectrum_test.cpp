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
    // A bell of height 1000 at a quarter of the channels, with fractions cut off. With 4 channels
    // the centre is channel 1, so channel 0 holds 1000 * exp(-(1/20)^2) = 997.5, stored as 997,
    // and channel 3 holds 990.
    for (std::size_t ch = 0; ch < channels; ++ch)
        m.counts.push_back(static_cast<int32_t>(1000.0 * std::exp(-std::pow((double(ch) - channels / 4.0) / 20.0, 2))));
    m.information.evChannel = ev_channel;
    m.information.offset = offset;
    m.detection = {1.25, 0.125, 1};
    return m;
}

TEST(Spectrum, OnlyTheChannelsTheServerSentCount) {
    auto record = std::make_unique<MeasureDetailRecord>();
    // Must come before the channels are filled: it marks them all, so a channel still marked
    // afterwards was not sent. A plain zero could not tell that, since zero is a valid count.
    preset_channels(*record);
    for (int ch = 0; ch < 2048; ++ch) record->spectrum[ch] = ch % 7;  // zeros too
    record->spectrumInformation.evChannel = 20;
    const Measure m = measure_from(5, *record);
    ASSERT_EQ(m.counts.size(), 2048u);
    EXPECT_EQ(m.counts[2046], 2046 % 7);
    EXPECT_EQ(total_counts(m.counts), [] { int64_t s = 0; for (int ch = 0; ch < 2048; ++ch) s += ch % 7; return s; }());

    // With every channel written no mark is left, and the full length must come back.
    std::fill(std::begin(record->spectrum), std::end(record->spectrum), 3);
    EXPECT_EQ(measure_from(5, *record).counts.size(), std::size_t(ZEL_SPECTRUM_CHANNELS));
}

TEST(Spectrum, CsvHasItsHeaderThenOneRowPerChannelWithItsEnergy) {
    // The negative offset puts all four channels below zero: channel 3 is (-50 + 3 * 10) / 1000 =
    // -0.020 keV. Such channels are written, not dropped.
    Measure m = sample(4, 10.0, -50.0);
    m.information.startDate = 1767225600;  // 2026-01-01T00:00:00Z
    m.information.duration = 3'000'000;
    m.information.liveTime = 2'950'000;
    // Comparing the whole text pins the order of the header lines as well as the number formats:
    // 3000000 microseconds read 3, without trailing zeros, while energies keep six decimals.
    EXPECT_EQ(spectrum_csv(m), "# zelctl spectrum of measure 12\n"
                               "# id: 12\n"
                               "# start: 2026-01-01T00:00:00Z\n"
                               "# live_time_s: 2.95\n"
                               "# real_time_s: 3\n"
                               "# ev_per_channel: 10\n"
                               "# offset_ev: -50\n"
                               "# energy_keV = (offset_ev + channel * ev_per_channel) / 1000\n"
                               "channel,energy_keV,counts\n"
                               "0,-0.050000,997\n"
                               "1,-0.040000,1000\n"
                               "2,-0.030000,997\n"
                               "3,-0.020000,990\n");
    const Measure big = sample(1024, 20.0, 0.0);
    std::istringstream csv(spectrum_csv(big));
    std::string line;
    // The loop stops with the first line that is not a comment still in `line`; that is the column
    // header checked next.
    while (std::getline(csv, line) && line[0] == '#') {
    }
    EXPECT_EQ(line, "channel,energy_keV,counts");
    // Serves as the expected channel number too, so a missing, repeated or swapped row fails at
    // once.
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
    // The blank before the name keeps a search for d from matching the end of id.
    const std::size_t at = svg.find(" " + name + "=\"", from);
    // A match past the closing bracket belongs to a later element, so it counts as absent.
    if (at == std::string::npos || at > end) return "";
    // Skips the name and three characters more: the blank, the equals sign and the opening quote.
    const std::size_t start = at + name.size() + 3;
    return svg.substr(start, svg.find('"', start) - start);
}

// The path's points, in order.
std::vector<std::pair<double, double>> path_points(const std::string& svg) {
    const std::size_t at = svg.find("<path id=\"spectrum\"");
    EXPECT_NE(at, std::string::npos);
    std::vector<std::pair<double, double>> points;
    // Each step is one command letter and two numbers parted by blanks. Reading ends at the first
    // thing that does not fit, so a path with commas would yield no points.
    std::istringstream d(attribute(svg, at, "d"));
    char command;
    double x, y;
    while (d >> command >> x >> y) points.emplace_back(x, y);
    return points;
}

double marker_x(const std::string& svg, const std::string& id) {
    const std::size_t at = svg.find("id=\"" + id + "\"");
    // Not a number stands for "no such marker", which a position of 0 could not.
    if (at == std::string::npos) return NAN;
    // The id is not on the line itself: the position is taken from the first line element after
    // it.
    return std::stod(attribute(svg, svg.find("<line", at), "x1"));
}

// The plot area: x, y, width, height of the clip rectangle.
std::vector<double> plot_area(const std::string& svg) {
    const std::size_t at = svg.find("<rect", svg.find("<clipPath id=\"plot-area\""));
    std::vector<double> area;
    // The order is relied on by the tests, which use 0 and 1 for the corner and 2 and 3 for the
    // size.
    for (const char* name : {"x", "y", "width", "height"}) area.push_back(std::stod(attribute(svg, at, name)));
    return area;
}

PlotOptions plot(bool log) {
    PlotOptions o;
    o.log_counts = log;
    o.window_low_kev = 12.0;
    o.window_high_kev = 13.2;
    return o;
}

TEST(Spectrum, PlotIsDrawnPerPixelColumnWithEveryLineWhereItsEnergyFalls) {
    // Three scales with zero, negative and positive offsets. The axes run from 0 to 81.91, from
    // -0.1 to 163.72 and from 0.3 to 102.69 keV, so a marker placed by channel number instead of
    // energy would miss in at least two of them.
    for (const auto& [ev, offset] : {std::pair{10.0, 0.0}, std::pair{20.0, -100.0}, std::pair{12.5, 300.0}}) {
        const Measure m = sample(8192, ev, offset);
        const std::string svg = spectrum_svg(m, plot(false));
        const std::vector<double> area = plot_area(svg);
        const auto points = path_points(svg);
        // There are far more channels than pixel columns, so a column is drawn by at most two
        // points. More points than columns, checked next, rules out a plot thinned to one point
        // each.
        EXPECT_LE(points.size(), 2 * static_cast<std::size_t>(area[2])) << "at most two points a pixel column";
        EXPECT_GT(points.size(), static_cast<std::size_t>(area[2])) << "every column drawn";
        // The axis runs from the first channel's energy to the last one's. The expected positions
        // are worked out from that and the clip rectangle alone, independently of the drawing
        // code.
        const double e0 = energy_kev(m.information, 0), e1 = energy_kev(m.information, 8191);
        auto x_of = [&](double kev) { return area[0] + (kev - e0) / (e1 - e0) * area[2]; };
        for (const EmissionLine& line : kLines) {
            if (line.kev > e1 || line.kev < e0) {
                EXPECT_TRUE(std::isnan(marker_x(svg, line.id))) << line.id << " is off the axis";
            } else {
                // The tolerance leaves room for coordinates rounded when printed. The window's
                // width below gets twice as much, as it depends on two edges.
                EXPECT_NEAR(marker_x(svg, line.id), x_of(line.kev), 0.02) << line.id << " at " << ev << " eV/channel";
                EXPECT_NE(svg.find(std::string(line.label) + " "), std::string::npos) << line.id << " is labelled";
            }
        }
        // The envelope's top at the peak column is the peak's height.
        const double top = area[1], height = area[3];
        // Starts at the bottom edge. SVG y grows downwards, so the smallest y is the highest
        // point.
        double highest = top + height;
        for (const auto& p : points) highest = std::min(highest, p.second);
        EXPECT_LT(highest, top + 0.25 * height) << "the 1000-count peak's column keeps its height";
        // The decision window is shaded over its energies.
        const std::size_t w = svg.find("<rect id=\"decision-window\"");
        ASSERT_NE(w, std::string::npos);
        EXPECT_NEAR(std::stod(attribute(svg, w, "x")), x_of(12.0), 0.02);
        EXPECT_NEAR(std::stod(attribute(svg, w, "width")), x_of(13.2) - x_of(12.0), 0.04);
        EXPECT_NE(svg.find("Measure 12: lead 1.250 \xc2\xb1 0.125 mg/cm"), std::string::npos);
    }
}

TEST(Spectrum, LogAxisPutsZeroCountsOnItsFloorAndLabelsIt) {
    Measure m = sample(8192, 10.0, 0.0);
    // From channel 4000 on, one channel in fifty holds a single count and the rest none, which
    // leaves many pixel columns entirely empty.
    for (std::size_t ch = 4000; ch < 8192; ++ch) m.counts[ch] = ch % 50 == 0 ? 1 : 0;  // sparse, low counts
    const std::string svg = spectrum_svg(m, plot(true));
    const std::vector<double> area = plot_area(svg);
    const double floor = area[1] + area[3];
    const auto points = path_points(svg);
    int on_floor = 0, near_floor = 0;
    for (const auto& p : points) {
        on_floor += std::fabs(p.second - floor) < 0.01;
        // Larger y is lower, so this counts the points in the lowest 35 % of the plot, those on
        // the floor included.
        near_floor += p.second > floor - 0.35 * area[3];
    }
    EXPECT_GT(on_floor, 100) << "columns without counts sit on the floor";
    EXPECT_GT(near_floor, 300) << "sparse counts stay low instead of filling the plot";
    EXPECT_NE(svg.find(">0</text>"), std::string::npos) << "the floor is labelled 0";
    EXPECT_NE(svg.find(">10</text>"), std::string::npos);
    EXPECT_EQ(svg.find("NaN"), std::string::npos);
    // The logarithm of zero is minus infinity; a count not put on the floor first would leave such
    // a word among the coordinates.
    EXPECT_EQ(svg.find("inf"), std::string::npos);
}

TEST(Spectrum, MsaHoldsTheRequiredKeywordsInOrderAndTheCounts) {
    // Twelve counts at five a row make two full rows and one of two, so the short last row is
    // covered.
    Measure m = sample(12, 10.0, -50.0);
    m.information.startDate = 1767225600;
    m.information.liveTime = 2'950'000;
    m.information.duration = 3'000'000;
    const std::string msa = spectrum_msa(m);
    std::istringstream in(msa);
    std::string line;
    std::vector<std::string> keys;
    while (std::getline(in, line)) {
        EXPECT_LT(line.size(), 80u) << line;
        // The key runs from after the # to the first blank or colon: "#DATE         : 01-Jan-2026"
        // gives DATE.
        if (line[0] == '#') keys.push_back(line.substr(1, line.find_first_of(" :") - 1));
    }
    const std::vector<std::string> required = {"FORMAT", "VERSION", "TITLE", "DATE", "TIME", "OWNER", "NPOINTS",
                                               "NCOLUMNS", "XUNITS", "YUNITS", "DATATYPE", "XPERCHAN", "OFFSET"};
    // Must stop the test here if keys are missing, because the next line steps 13 places into the
    // list.
    ASSERT_GE(keys.size(), required.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 13), required);
    EXPECT_EQ(keys.back(), "ENDOFDATA");
    EXPECT_NE(msa.find("#DATE         : 01-Jan-2026\n"), std::string::npos);
    // The file's scale is in keV and the measure's in eV, so 10 becomes 0.01 and -50 becomes
    // -0.05; read_msa has to turn both back.
    EXPECT_NE(msa.find("#XPERCHAN     : 0.01\n#OFFSET       : -0.05\n"), std::string::npos);
    EXPECT_NE(msa.find("#LIVETIME  -s : 2.95\n"), std::string::npos);
    const std::string first = std::to_string(m.counts[0]) + ", " + std::to_string(m.counts[1]) + ", " +
                              std::to_string(m.counts[2]) + ", " + std::to_string(m.counts[3]) + ", " +
                              std::to_string(m.counts[4]) + "\n";
    EXPECT_NE(msa.find("Spectral Data Starts Here\n" + first), std::string::npos);
    // Read back: the counts, the scale and the times.
    const std::optional<Measure> back = read_msa(msa);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->counts, m.counts);
    EXPECT_DOUBLE_EQ(back->information.evChannel, 10.0);
    EXPECT_DOUBLE_EQ(back->information.offset, -50.0);
    // 2.95 has no exact binary form, so the way back to microseconds must round; cutting off could
    // lose one.
    EXPECT_EQ(back->information.liveTime, 2'950'000);
    EXPECT_EQ(back->information.duration, 3'000'000);
    EXPECT_FALSE(read_msa(msa.substr(0, msa.size() / 2))) << "cut short: no #ENDOFDATA";
    EXPECT_FALSE(read_msa("channel,energy_keV,counts\n0,0,1\n"));
    // The last row ends without a comma, and the end mark follows on the very next line.
    EXPECT_NE(msa.find("\n" + std::to_string(m.counts[10]) + ", " + std::to_string(m.counts[11]) + "\n#ENDOFDATA"),
              std::string::npos);
}

}  // namespace
}  // namespace zelctl
