// The live line and the plain progress lines, and the spectrum sketch.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output.h"
#include "progress.h"

namespace zelctl {
namespace {

TEST(Progress, SketchFollowsTheSpectrum) {
    std::vector<int32_t> spectrum(1000, 0);
    // Ten columns over 1000 channels take 100 channels each, so channels 440 to 479 all fall in
    // column 4 and the single channel 100 in column 1. On a linear scale 10 beside 1000 is 1 % of
    // the height; its square root makes that 10 %.
    for (int ch = 440; ch < 480; ++ch) spectrum[static_cast<std::size_t>(ch)] = 1000;
    spectrum[100] = 10;
    const std::string ascii = spectrum_sketch(spectrum, 10, false);
    EXPECT_EQ(ascii, " .  @     ");  // a small peak still shows (square-root scale)
    // A spectrum without counts, or without channels, has no maximum to scale by; the sketch is
    // then blanks and still fills the width asked for.
    EXPECT_EQ(spectrum_sketch(std::vector<int32_t>(50, 0), 5, false), "     ");
    EXPECT_EQ(spectrum_sketch({}, 4, true), "    ");
    const std::string blocks = spectrum_sketch(spectrum, 10, true);
    EXPECT_NE(blocks.find("\xe2\x96\x88"), std::string::npos);  // the full block at the peak
}

TEST(Progress, LiveLineShowsTimeBarCountsAndSketch) {
    Progress p;
    p.elapsed = 5;
    p.total = 10;
    p.counts = 123456;
    p.spectrum = {0, 5, 10, 5, 0};
    const std::string line = live_line(p, false, 120);
    // The bar has 24 cells, and 5 s of 10 s fills 12 of them. Position 0 also pins the padding
    // before the time, which keeps the bar from shifting as the digits grow.
    EXPECT_EQ(line.find("   5.0 s [############............]  50% "), 0u) << line;
    EXPECT_NE(line.find("123456 counts"), std::string::npos);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);

    // 30 s of 10 s would be 300 %; both the bar and the percentage stop at 100.
    p.elapsed = 30;  // past the acquisition time: the bar stays full
    EXPECT_NE(live_line(p, false, 120).find("[########################] 100%"), std::string::npos);
    p.total = 0;     // unknown: no bar
    EXPECT_EQ(live_line(p, false, 120).find('['), std::string::npos);
}

// At every width from 200 columns down to 40 the line fits in one column
// less than the terminal has, and keeps the time and the counts; the
// estimate stays down to 40 columns; the parts go in order as it narrows.
TEST(Progress, LiveLineFitsEveryWidth) {
    Progress p;
    p.elapsed = 123.4;
    p.total = 300;
    p.counts = 1234567890;
    p.spectrum.assign(8192, 3);
    p.estimate.valid = true;
    p.estimate.value = 12.345;
    p.estimate.sigma = 1.234;
    p.estimate.decision = 2;
    for (bool unicode : {false, true}) {
        // Wider than the widest line possible here, so the first comparison passes.
        int last = 1000;
        for (int width = 200; width >= kMinLineColumns; --width) {
            const std::string line = live_line(p, unicode, width);
            // Columns are counted, not bytes: a block character takes three bytes in UTF-8 but one
            // column on the screen.
            const int cols = text_columns(line);
            EXPECT_LE(cols, width - 1) << width << ": " << line;
            EXPECT_LE(cols, last) << "narrower terminal, wider line at " << width;
            last = cols;
            EXPECT_NE(line.find("123.4 s"), std::string::npos) << line;
            EXPECT_NE(line.find("1234567890"), std::string::npos) << line;
            // Only the leading digits are looked for, so the estimate may lose decimals as the
            // line narrows.
            EXPECT_NE(line.find("12.3"), std::string::npos) << width << ": " << line;
        }
    }
    EXPECT_NE(live_line(p, false, 200).find("~12.345 +- 1.234 mg/cm2 inconclusive"), std::string::npos);
    EXPECT_NE(live_line(p, false, 200).find('|'), std::string::npos) << "the sketch at full width";
    EXPECT_EQ(live_line(p, false, 40).find('|'), std::string::npos) << "no sketch at 40 columns";
    EXPECT_EQ(live_line(p, false, 10), live_line(p, false, 40)) << "never narrower than 40";
}

TEST(Progress, PlainLines) {
    Progress p;
    p.elapsed = 12.04;
    p.total = 30;
    p.counts = 99;
    // 12.04 of 30 is 40.13 %, shown as a whole percentage, and the time keeps one decimal.
    EXPECT_EQ(plain_line(p), "measure: 12.0 s of 30.0 s (40%), 99 counts");
    p.total = 0;
    EXPECT_EQ(plain_line(p), "measure: 12.0 s, 99 counts");
    // The fields are valid, value, sigma and decision, where 1 reads as positive; 2 was
    // inconclusive above.
    p.estimate = {true, 1.5, 0.25, 1};
    EXPECT_EQ(plain_line(p), "measure: 12.0 s, 99 counts, lead ~ 1.500 +- 0.250 mg/cm2 so far (positive)");
}

TEST(Output, TableColumnsAlignAlsoWithUtf8Keys) {
    const std::string table = aligned_table({{"a", "1"}, {"longer.key", "two"}, {"\xc2\xb5s", "3"}});
    // Values start two columns after the longest key, at column 12. The micro sign is two bytes
    // and one column, so padding by bytes would put the last value one column too far left.
    EXPECT_EQ(table, "a           1\nlonger.key  two\n\xc2\xb5s          3\n");
}

TEST(Output, RowsNameListEntriesByTheirNameText) {
    const json doc = json::parse(R"({"serialNumber": "S-1", "resolution": 180.0,
        "versions": [{"componentName": "server", "version": "1.0"}, {"componentName": "", "version": "2"}],
        "dataSets": [{"name": "a", "sequenceMaxValue": 3}], "none": []})");
    // A list entry with a name is shown under it, and the name gets no row of its own. An empty
    // name cannot serve as a key, so that entry falls back to its index and its empty name is
    // listed. Rows keep the order of the document.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"serialNumber", "S-1"},         {"resolution", "180.0"},
        {"versions.server", "1.0"},      {"versions[1].componentName", ""},
        {"versions[1].version", "2"},    {"dataSets.a", "3"},
        {"none", "(none)"}};
    EXPECT_EQ(leaf_rows(doc), expected);
}

}  // namespace
}  // namespace zelctl
