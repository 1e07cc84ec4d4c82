// The running estimate against spectra made here with a known line, and
// the journal file: appended lines read back, a torn last line skipped,
// nothing rewritten.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "estimate.h"
#include "journal.h"

namespace zelctl {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A flat background of `bg` counts a channel and a lead L-beta peak whose
// net counts are `net`, on 10 eV channels.
std::vector<int32_t> spectrum_with(double net, int bg, const DetectionSettings& s) {
    std::vector<int32_t> counts(8192, bg);
    const double fwhm = s.resolution_ev / 1000.0 * std::sqrt(12.614 / 6.0);
    const double sd = fwhm / 2.3548;
    for (int ch = 0; ch < 8192; ++ch) {
        const double kev = ch * 0.01;
        const double share = net * 0.01 / (sd * std::sqrt(2 * kPi)) * std::exp(-0.5 * std::pow((kev - 12.614) / sd, 2));
        counts[static_cast<std::size_t>(ch)] += static_cast<int32_t>(std::lround(share));
    }
    return counts;
}

TEST(Estimate, ValueSigmaAndDecisionFollowTheLine) {
    DetectionSettings s;  // 320 counts a live second at 1 mg/cm², threshold 1, 95 %
    SpectrumInformationRecord info{};
    info.evChannel = 10;
    info.liveTime = 10'000'000;  // 10 s
    struct Case {
        double lead;
        int32_t decision;
    };
    for (const Case& c : {Case{0.0, 0}, Case{1.0, 2}, Case{3.0, 1}}) {
        const std::vector<int32_t> counts = spectrum_with(c.lead * 320 * 10, 5, s);
        const Estimate e = running_estimate(counts, info, s);
        ASSERT_TRUE(e.valid);
        EXPECT_NEAR(e.value, c.lead, 0.1 + 0.05 * c.lead) << c.lead;  // the window holds ~99 % of the line
        EXPECT_GT(e.sigma, 0);
        EXPECT_LT(e.sigma, 0.1);
        EXPECT_EQ(e.decision, c.decision) << c.lead;
    }
    info.liveTime = 0;
    EXPECT_FALSE(running_estimate(spectrum_with(1000, 5, s), info, s).valid) << "no live time, no estimate";
    EXPECT_NEAR(one_sided_z(0.95), 1.6449, 1e-3);
    EXPECT_NEAR(one_sided_z(0.5), 0.0, 1e-9);
}

TEST(Journal, LinesAppendAndReadBackSkippingATornOne) {
    const std::string dir = ::testing::TempDir() + "zelctl-journal-" +
                            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string path = dir + "/sub/journal.jsonl";
    JournalEntry a;
    a.kind = "measure";
    a.id = 7;
    a.properties = {"room=Kitchen", "component=door", "lead=2"};
    a.value = 2.5;
    JournalEntry b = a;
    b.kind = "check";
    b.verdict = "PASS";
    b.readings = {1, 2, 3};
    journal_append(path, a);  // creates the folders
    journal_append(path, b);
    {
        std::ofstream torn(path, std::ios::app | std::ios::binary);
        torn << "{\"format\":1,\"kind\":\"mea";  // a write cut short by a crash
    }
    std::string before;
    {
        std::ifstream in(path, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::vector<JournalEntry> read = journal_read(path);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].id, 7);
    EXPECT_EQ(property_value(read[0], "room"), "Kitchen");
    EXPECT_EQ(property_value(read[0], "substrate"), "");
    EXPECT_EQ(read[1].verdict, "PASS");
    EXPECT_EQ(read[1].readings, (std::vector<int32_t>{1, 2, 3}));
    std::string after;
    {
        std::ifstream in(path, std::ios::binary);
        after.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(before, after) << "reading changes nothing";
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 2) << "one line an entry";
    EXPECT_TRUE(journal_read(dir + "/missing.jsonl").empty());
}

}  // namespace
}  // namespace zelctl
