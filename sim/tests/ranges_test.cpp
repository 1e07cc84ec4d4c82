// Values out of their physical range: a set that leaves one is refused with
// -3 and one log line naming its key, and changes nothing; a state file that
// holds one stops start-up; a measure's sample properties are checked; and
// every bad command line ends with status 2 and one line.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include "codes.h"
#include "records.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

// The search resumes one character past each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The tests share no state of their own. Those that call start() get sim_ and a connected library,
// and TearDown then expects that simulator to exit with 0. Those that spawn their own process
// leave sim_ null, and TearDown only disconnects.
class Ranges : public SimTest {};

// Each case changes one field in a fresh copy of the same baseline, so a refusal can only come
// from that field. The configuration is read back after each refusal and compared with the
// baseline.
TEST_F(Ranges, AConfigurationValueOutOfItsRangeIsRefusedWithOneLogLine) {
    start();
    struct Case {
        const char* key;
        std::function<void(InstrumentConfigurationRecord&)> change;
    };
    // Two keys appear twice. conf is tried too high (1.5) and too low (0.3), and the lead
    // threshold is tried negative and as NaN.
    const Case cases[] = {
        {"algorithm.globals.conf", [](InstrumentConfigurationRecord& r) { r.algorithm.globals.conf = 1.5; }},
        {"algorithm.globals.conf", [](InstrumentConfigurationRecord& r) { r.algorithm.globals.conf = 0.3; }},
        {"acq.calibration.maxDuration", [](InstrumentConfigurationRecord& r) { r.acq.calibration.maxDuration = -2000000; }},
        {"acq.calibration.minDuration", [](InstrumentConfigurationRecord& r) { r.acq.calibration.minDuration = 5000000; }},
        {"acq.frequency", [](InstrumentConfigurationRecord& r) { r.acq.frequency = 0; }},
        {"acq.measure.leadDetectionThreshold",
         [](InstrumentConfigurationRecord& r) { r.acq.measure.leadDetectionThreshold = -1.0; }},
        {"acq.measure.leadDetectionThreshold",
         [](InstrumentConfigurationRecord& r) {
             // NaN compares false with every number, so a check of the form "below the low end or
             // above the high end" would let it through. This case needs a check that rejects it
             // explicitly.
             r.acq.measure.leadDetectionThreshold = std::numeric_limits<double>::quiet_NaN();
         }},
        {"acq.measure.calibration.evChannel", [](InstrumentConfigurationRecord& r) { r.acq.measure.calibration.evChannel = 0.0; }},
        {"algorithm.accuracyChecks.Lim_deriv_Cvj",
         [](InstrumentConfigurationRecord& r) { r.algorithm.accuracyChecks.Lim_deriv_Cvj = 2.0; }},
        {"algorithm.globals.T_demivie", [](InstrumentConfigurationRecord& r) { r.algorithm.globals.T_demivie = -1; }},
        {"algorithm.xRaylinesL.CrefB_L", [](InstrumentConfigurationRecord& r) { r.algorithm.xRaylinesL.CrefB_L = 5.0; }},
        {"algorithm.livetimeChecks.Tau1_t0", [](InstrumentConfigurationRecord& r) { r.algorithm.livetimeChecks.Tau1_t0 = -1; }},
    };
    // This record owns the library's texts and frees them when the test ends. The copies made from
    // it below hold the same pointers, so they are plain records and not Filled ones, which could
    // free the texts a second time.
    Filled<InstrumentConfigurationRecord> before;
    ASSERT_EQ(zel_get_configuration(&before.r), 0);
    collect_texts(before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The closing colon ends the key, so a longer key that merely begins with the same letters
        // does not match.
        const std::string line = std::string("configuration refused: ") + c.key + ":";
        // The error text accumulates over the whole loop and a key can come up twice, so the count
        // is taken before the set. For the second conf case it is already 1, and 2 is then
        // expected.
        const std::size_t seen = occurrences(sim_->errors(), line);
        InstrumentConfigurationRecord changed = before.r;
        c.change(changed);
        EXPECT_EQ(zel_set_configuration(changed), zelsim::kBadRequest);
        // The line is written by another process and may show up after the call has returned,
        // hence the polling for up to 2 s.
        EXPECT_TRUE(eventually([&] { return occurrences(sim_->errors(), line) == seen + 1; }, 2000)) << sim_->errors();
        Filled<InstrumentConfigurationRecord> after;
        ASSERT_EQ(zel_get_configuration(&after.r), 0);
        collect_texts(after);
        // Comparing bytes covers the whole algorithm block, including fields that no case names.
        // The complete record could not be compared this way: its dpp and storage parts hold text
        // pointers, which differ between two fetches.
        EXPECT_EQ(std::memcmp(&after.r.algorithm, &before.r.algorithm, sizeof before.r.algorithm), 0);
        EXPECT_EQ(after.r.acq.calibration.maxDuration, before.r.acq.calibration.maxDuration);
        EXPECT_EQ(after.r.acq.frequency, before.r.acq.frequency);
        // This would also catch a stored NaN, which is equal to nothing, itself included.
        EXPECT_DOUBLE_EQ(after.r.acq.measure.leadDetectionThreshold, before.r.acq.measure.leadDetectionThreshold);
    }
    // A value inside its range is taken.
    InstrumentConfigurationRecord changed = before.r;
    // Without an accepted value, a simulator that refused every configuration would pass the loop
    // above.
    changed.algorithm.globals.conf = 0.99;
    EXPECT_EQ(zel_set_configuration(changed), 0);
}

TEST_F(Ranges, ACharacteristicOutOfItsRangeIsRefused) {
    start();
    struct Case {
        const char* key;
        std::function<void(InstrumentCharacteristicsRecord&)> change;
    };
    // Each key occurs once here, so finding its line is enough and no earlier count is needed.
    const Case cases[] = {
        {"resolution", [](InstrumentCharacteristicsRecord& r) { r.resolution = 10.0; }},
        {"angle", [](InstrumentCharacteristicsRecord& r) { r.angle = 100.0; }},
        {"minDetectorTemperature", [](InstrumentCharacteristicsRecord& r) { r.minDetectorTemperature = 0.0; }},
        {"sourceInitialActivity.sourceDecayRate",
         [](InstrumentCharacteristicsRecord& r) { r.sourceInitialActivity.sourceDecayRate = -0.1; }},
    };
    Filled<InstrumentCharacteristicsRecord> before;
    ASSERT_EQ(zel_get_characteristics(&before.r), 0);
    collect_texts(before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        InstrumentCharacteristicsRecord changed = before.r;
        c.change(changed);
        EXPECT_EQ(zel_set_characteristics(changed), zelsim::kBadRequest);
        EXPECT_TRUE(eventually([&] {
            return sim_->errors().find(std::string("characteristics refused: ") + c.key + ":") != std::string::npos;
        }, 2000)) << sim_->errors();
    }
    // One read after the loop is enough for resolution and angle: had either bad value been taken,
    // it would differ from the baseline unless a later set had put it back.
    Filled<InstrumentCharacteristicsRecord> after;
    ASSERT_EQ(zel_get_characteristics(&after.r), 0);
    collect_texts(after);
    EXPECT_DOUBLE_EQ(after.r.resolution, before.r.resolution);
    EXPECT_DOUBLE_EQ(after.r.angle, before.r.angle);
}

TEST_F(Ranges, AStateFileWithAValueOutOfRangeStopsStartUp) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/zel-sim-ranges-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/state.json";
    struct Case {
        const char* text;
        const char* key;
    };
    // The expected keys start with the section of the file, such as "configuration.", which the
    // log line of a refused set does not have.
    const Case cases[] = {
        {"{\"configuration\": {\"algorithm\": {\"globals\": {\"conf\": 1.5}}}}", "configuration.algorithm.globals.conf"},
        {"{\"configuration\": {\"acq\": {\"calibration\": {\"maxDuration\": -1}}}}",
         "configuration.acq.calibration.maxDuration"},
        {"{\"characteristics\": {\"resolution\": 0}}", "characteristics.resolution"},
        {"{\"simulator\": {\"decisionRule\": \"coin\"}}", "simulator.decisionRule"},
        {"{\"simulator\": {\"inconclusiveBand\": -0.1}}", "simulator.inconclusiveBand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the simulator starts. Opening it also empties it of the previous case's text.
        std::ofstream(path) << c.text;
        auto sim = SimProcess::start(sim_program(), {"--state", path});
        EXPECT_TRUE(sim->port().empty());
        // A crash would give 128 plus the signal's number and a process still running -1, so 2
        // means an orderly refusal. Waiting first also means the error text read next is complete.
        EXPECT_EQ(sim->wait(5000), 2);
        const std::string errors = sim->errors();
        EXPECT_NE(errors.find(path + ": " + c.key + ":"), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    // rmdir removes only an empty folder, so the file has to go first.
    unlink(path.c_str());
    rmdir(dir);
}

TEST_F(Ranges, ASamplePropertyOutsideWhatASampleCanBeRefusesTheStart) {
    start();
    for (const char* property : {"lead=-1", "lead=much", "depth_um=-5", "depth_um=1e9", "substrate=glass", "ti=x",
                                 "ba=200"}) {
        SCOPED_TRACE(property);
        // The record points into the strings of the temporary vector, which live until the end of
        // this full expression. Building the record in an earlier statement would leave its
        // pointers dangling.
        EXPECT_EQ(zel_start_measure(custom_data({property}), false), zelsim::kBadRequest);
    }
    // The ones it takes, with the host's own beside them.
    EXPECT_EQ(zel_start_measure(custom_data({"lead=1.2", "depth_um=100", "substrate=steel", "zn=0", "site=hall"}), false),
              0);
}

// This needs no fixture, as the library never connects. SimProcess::start puts its own "--port 0"
// ahead of these arguments, so the "--port 70000" case passes the option twice and relies on the
// second one being checked too.
TEST(CommandLine, EveryBadOptionEndsWithStatusTwoAndOneLine) {
    // Some values miss by the least possible: 18446744073709551616 is 2^64, one more than 64
    // unsigned bits hold, and 2026 is not a leap year, so it has no 29 February. "--lead" lacks
    // its value and "stray" is no option at all.
    const std::vector<std::vector<std::string>> cases = {
        {"--seed", "-3"},        {"--seed", "x"},           {"--seed", "18446744073709551616"},
        {"--port", "70000"},     {"--speed", "fast"},       {"--speed", "0"},
        {"--nope"},              {"--lead"},                {"stray"},
        {"--rate-scale", "0"},   {"--rate-scale", "nan"},   {"--date", "2026-13-01"},
        {"--date", "2026-02-29"}, {"--gain-drift", "1e9"},  {"--exit-after", "-1"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        auto sim = SimProcess::start(sim_program(), args);
        EXPECT_TRUE(sim->port().empty());
        EXPECT_EQ(sim->wait(5000), 2);
        const std::string errors = sim->errors();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(errors.rfind("zel-sim: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
}

}  // namespace
