// The configuration and characteristics records as JSON documents: every
// field survives record -> JSON -> record; a document that does not fit is
// refused at the key that is wrong; changes are found field by field.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "layout.h"
#include "record_json.h"

namespace zelctl {
namespace {

// A configuration whose every field holds a value of its own.
struct Filled {
    std::unique_ptr<InstrumentConfigurationRecord> record = std::make_unique<InstrumentConfigurationRecord>();
    // The record holds bare pointers into these strings, so they must live as long as it does.
    // Moving a Filled would leave the pointers of short texts aimed at the old object.
    std::string texts[4] = {"MCAC=1024", "THSL=1.5", "set A", "set B"};

    Filled() {
        // Zeroing also sets the unused list slots to null, which is what ends amptekConfig and
        // dataSets after the two entries given below.
        std::memset(record.get(), 0, sizeof *record);
        InstrumentConfigurationRecord& r = *record;
        r.version = 7;
        r.dpp.amptekConfig[0] = &texts[0][0];
        r.dpp.amptekConfig[1] = &texts[1][0];
        r.storage.dataSets[0] = {&texts[2][0], 100};
        r.storage.dataSets[1] = {&texts[3][0], 200};
        r.acq.frequency = 250000;
        r.acq.calibration.minDuration = 1500000;
        // Negative and one microsecond off a round number, so a conversion that loses the sign or
        // the last digit is noticed: it must read -2.500001.
        r.acq.calibration.maxDuration = -2500001;
        r.acq.calibration.peakChannelMinCount = -3;
        r.acq.calibration.maxEvPerChannel = 20.25;
        r.acq.measure.leadDetectionThreshold = 1.0;
        r.acq.measure.calibration.sourceActivity.sourceActivityDate = 1766534400;  // 2025-12-24
        // One second before 1970, to show that dates before the epoch survive as text too.
        r.acq.measure.calibration.lastCalibrationDate = -1;
        r.acq.measure.calibration.evChannel = 10.0;
        r.algorithm.globals.theta_0 = 86400;
        r.algorithm.globals.T_demivie = 1000000;
        r.algorithm.xRaylinesL.P_K = true;
        r.algorithm.resultChoices.bd_zn = true;
        r.algorithm.livetimeChecks.Tau5_t1 = 42;
        // A power of two is exact in binary, so the round trip can be compared with plain
        // equality.
        r.algorithm.calibratedReference0.b_Bec2 = -0.125;
    }
};

TEST(RecordJson, ConfigurationNestsAsTheRecordWithItsOwnNames) {
    Filled f;
    const json doc = record_to_json(configuration_layout(), f.record.get());
    EXPECT_EQ(doc["version"], 7);
    // The document's list stops at the first null pointer instead of showing the empty slots.
    EXPECT_EQ(doc["dpp"]["amptekConfig"], json::array({"MCAC=1024", "THSL=1.5"}));
    EXPECT_EQ(doc["storage"]["dataSets"].size(), 2u);
    EXPECT_EQ(doc["storage"]["dataSets"][1]["name"], "set B");
    EXPECT_EQ(doc["storage"]["dataSets"][1]["sequenceMaxValue"], 200);
    EXPECT_EQ(doc["acq"]["frequency"], 0.25);
    EXPECT_EQ(doc["acq"]["calibration"]["minDuration"], 1.5);
    EXPECT_EQ(doc["acq"]["calibration"]["maxDuration"], -2.500001);
    EXPECT_EQ(doc["acq"]["measure"]["calibration"]["sourceActivity"]["sourceActivityDate"], "2025-12-24T00:00:00Z");
    // 86400 seconds is one day after the epoch. The field is written as a date, while
    // acq.frequency above is a duration: 250000 microseconds give 0.25.
    EXPECT_EQ(doc["algorithm"]["globals"]["theta_0"], "1970-01-02T00:00:00Z");
    EXPECT_EQ(doc["algorithm"]["xRaylinesL"]["P_K"], true);
    EXPECT_FALSE(doc["acq"].contains("reserved"));
    // Counting the keys catches a field that the layout leaves out, which no comparison of single
    // values would show.
    EXPECT_EQ(doc["algorithm"]["calibratedReference0"].size(), 74u);
}

TEST(RecordJson, EveryFieldSurvivesTheRoundTrip) {
    Filled f;
    // Going through text and back puts the number formatting to the test as well, as happens with
    // a document kept in a file.
    const json doc = json::parse(record_to_json(configuration_layout(), f.record.get()).dump());
    ASSERT_NO_THROW(check_document(configuration_layout(), doc));
    auto back = std::make_unique<InstrumentConfigurationRecord>();
    // A pattern other than zero matters: a skipped field whose right value is zero would look
    // correct in a cleared record.
    std::memset(back.get(), 0xA5, sizeof *back);  // every field must be written
    TextStore texts;
    json_to_record(configuration_layout(), doc, back.get(), texts);
    EXPECT_EQ(record_to_json(configuration_layout(), back.get()), doc);
    // The slot after the last text held the fill pattern, so null here proves that the end of the
    // list is written and not taken for granted.
    EXPECT_EQ(back->dpp.amptekConfig[2], nullptr);  // the list ends there
    EXPECT_EQ(back->storage.dataSets[2].name, nullptr);
    EXPECT_EQ(back->acq.calibration.maxDuration, -2500001);
    EXPECT_EQ(back->acq.measure.calibration.lastCalibrationDate, -1);
    EXPECT_EQ(back->algorithm.calibratedReference0.b_Bec2, -0.125);
}

struct BadDocument {
    const char* patch;  // merged into a valid document
    const char* path;   // the key path the error names
};

class RefusedDocument : public ::testing::TestWithParam<BadDocument> {};

TEST_P(RefusedDocument, NamesTheKeyPath) {
    const BadDocument& c = GetParam();
    try {
        // The patch is checked by itself. Absent keys are allowed, so each case needs to hold only
        // the part that is wrong.
        check_document(configuration_layout(), json::parse(c.patch));
        FAIL() << "accepted: " << c.patch;
    } catch (const SchemaError& e) {
        EXPECT_EQ(e.path, c.path) << e.what();
    }
}

std::string long_list(int n, const std::string& entry) {
    std::string s = "[";
    // The comma goes before each entry but the first: three entries of 1 give [1,1,1].
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + entry;
    return s + "]";
}

// One text more than the 100 that FullListsAreAccepted lets through. These strings are at
// namespace scope because the cases below keep only pointers to their characters, which are read
// when the tests run.
const std::string kTooManyTexts = R"({"dpp":{"amptekConfig":)" + long_list(101, R"("X=1")") + "}}";
const std::string kTooManySets = R"({"storage":{"dataSets":)" + long_list(51, R"({"name":"s"})") + "}}";

// The cases cover unknown keys, wrong types, a fraction and 2^32 for a whole number, 1 for a
// boolean, a date without its time, a number in place of a group, bad list entries with their
// index, overlong lists, and a top level that is not an object.
INSTANTIATE_TEST_SUITE_P(
    Configuration, RefusedDocument,
    ::testing::Values(BadDocument{R"({"colour":1})", "colour"},
                      BadDocument{R"({"acq":{"calibration":{"minDurationX":1}}})", "acq.calibration.minDurationX"},
                      BadDocument{R"({"version":"7"})", "version"},
                      BadDocument{R"({"version":1.5})", "version"},
                      BadDocument{R"({"version":4294967296})", "version"},
                      BadDocument{R"({"algorithm":{"xRaylinesL":{"P_K":1}}})", "algorithm.xRaylinesL.P_K"},
                      BadDocument{R"({"acq":{"frequency":"1 s"}})", "acq.frequency"},
                      BadDocument{R"({"algorithm":{"globals":{"t_0":"2026-01-01"}}})", "algorithm.globals.t_0"},
                      BadDocument{R"({"acq":{"measure":7}})", "acq.measure"},
                      BadDocument{R"({"dpp":{"amptekConfig":["A=1",2]}})", "dpp.amptekConfig[1]"},
                      BadDocument{R"({"storage":{"dataSets":[{"name":"a"},{"name":"b","size":3}]}})",
                                  "storage.dataSets[1].size"},
                      BadDocument{kTooManyTexts.c_str(), "dpp.amptekConfig"},
                      BadDocument{kTooManySets.c_str(), "storage.dataSets"},
                      BadDocument{"[1,2]", "(top)"}),
    [](const ::testing::TestParamInfo<BadDocument>& info) {
        // Test names may hold only letters, digits and underscores, so acq.frequency becomes
        // acq_frequency_6. The index is needed because three cases share the path "version", and
        // equal names are not allowed.
        std::string name;
        for (const char* c = info.param.path; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name + "_" + std::to_string(info.index);
    });

TEST(RecordJson, FullListsAreAccepted) {
    const json doc = json::parse(R"({"dpp":{"amptekConfig":)" + long_list(100, R"("X=1")") + "}}");
    EXPECT_NO_THROW(check_document(configuration_layout(), doc));
}

TEST(RecordJson, OverlayChangesOnlyWhatThePatchNames) {
    Filled f;
    const json base = record_to_json(configuration_layout(), f.record.get());
    const json patch = json::parse(R"({"acq":{"calibration":{"minDuration":2}},"dpp":{"amptekConfig":["A=1"]}})");
    const json merged = overlay(base, patch);
    const std::vector<Change> changes = differences(base, merged);
    ASSERT_EQ(changes.size(), 3u);
    // A list in the patch replaces the whole list: the first text changes and the second
    // disappears, which makes two changes beside minDuration. They come in the order of the
    // record, dpp before acq, although the patch names acq first.
    EXPECT_EQ(changes[0].path, "dpp.amptekConfig[0]");
    // Values are given as JSON text, so a string keeps its quotes and cannot be mistaken for a
    // number or for (none).
    EXPECT_EQ(changes[0].before, "\"MCAC=1024\"");
    EXPECT_EQ(changes[0].after, "\"A=1\"");
    EXPECT_EQ(changes[1].path, "dpp.amptekConfig[1]");
    EXPECT_EQ(changes[1].after, "(none)");
    EXPECT_EQ(changes[2].path, "acq.calibration.minDuration");
    EXPECT_TRUE(differences(base, overlay(base, base)).empty());
}

TEST(RecordJson, CharacteristicsWithTheirVersions) {
    // The braces zero the record: the unset serial number must come out as an empty text and the
    // unset date as the epoch.
    InstrumentCharacteristicsRecord r{};
    std::string names[] = {"server", "1.2.3", "dpp", "6.0"};
    r.versions[0] = {&names[0][0], &names[1][0]};
    r.versions[1] = {&names[2][0], &names[3][0]};
    r.resolution = 145.5;
    const json doc = record_to_json(characteristics_layout(), &r);
    EXPECT_EQ(doc["versions"], json::parse(R"([{"componentName":"server","version":"1.2.3"},
                                               {"componentName":"dpp","version":"6.0"}])"));
    EXPECT_EQ(doc["dppSerialNumber"], "");
    EXPECT_EQ(doc["sourceInitialActivity"]["sourceActivityDate"], "1970-01-01T00:00:00Z");
    EXPECT_EQ(doc["resolution"], 145.5);
}

}  // namespace
}  // namespace zelctl
