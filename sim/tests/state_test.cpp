// The state file: sets survive a kill -9 right after they return, a broken
// file stops start-up naming its key and stays as it was, and a partial
// file keeps the defaults for what it leaves out.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include "records.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

// Runs the simulator as a process of its own on a state file in a throwaway directory, and looks
// at the result from two sides: through the zel_ calls and through the bytes on disk. Each test
// gets a fresh directory, and the helpers write, read and list what lies in it. Tests that restart
// the simulator end the process, call zel_disconnect and start again with the same path, so what
// the second process reports can only come from the file or the defaults.
class StateFile : public SimTest {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/zel-sim-state-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = dir_ + "/state.json";
    }
    void TearDown() override {
        SimTest::TearDown();
        // rmdir removes only an empty directory, so its entries go first.
        for (const std::string& f : files()) unlink((dir_ + "/" + f).c_str());
        rmdir(dir_.c_str());
    }

    // Names come in readdir order, unsorted, and the result is empty when the directory cannot be
    // opened.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    // The temporary stream closes at the end of the statement, so the text is on file before a
    // simulator is started on it.
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string serial() {
        Filled<InstrumentCharacteristicsRecord> c;
        // EXPECT and not ASSERT, because a fatal gtest assertion needs a function that returns
        // void.
        EXPECT_EQ(zel_get_characteristics(&c.r), 0);
        collect_texts(c);
        return text(c.r.serialNumber);
    }

    std::string dir_, path_;
};

TEST_F(StateFile, ASetSurvivesAKillRightAfterItReturns) {
    start({"--state", path_});
    Filled<InstrumentCharacteristicsRecord> c;
    ASSERT_EQ(zel_get_characteristics(&c.r), 0);
    collect_texts(c);
    std::string serial_text = "KILLED-AFTER-SET";
    InstrumentCharacteristicsRecord changed = c.r;
    // The record holds only a pointer to the text, so serial_text must outlive the set call.
    changed.serialNumber = &serial_text[0];
    ASSERT_EQ(zel_set_characteristics(changed), 0);
    Filled<InstrumentConfigurationRecord> k;
    ASSERT_EQ(zel_get_configuration(&k.r), 0);
    collect_texts(k);
    k.r.acq.measure.leadDetectionThreshold = 0.6;
    ASSERT_EQ(zel_set_configuration(k.r), 0);
    // No orderly shutdown runs here, so only what the two sets had already stored can come back.
    sim_->kill_hard();
    zel_disconnect();

    start({"--state", path_});
    EXPECT_EQ(serial(), serial_text);
    Filled<InstrumentConfigurationRecord> after;
    ASSERT_EQ(zel_get_configuration(&after.r), 0);
    collect_texts(after);
    EXPECT_DOUBLE_EQ(after.r.acq.measure.leadDetectionThreshold, 0.6);
    EXPECT_EQ(files(), std::vector<std::string>{"state.json"});  // no temporary file left
}

TEST_F(StateFile, ABrokenFileIsRefusedWithItsKeyAndLeftUnchanged) {
    struct Case {
        const char* text;
        const char* key;
    };
    // List positions are part of the key: a number as the name of the first data set gives
    // dataSets.0.name. The last two rows have no key to name, hence (top): one is cut-off JSON,
    // the other is valid JSON but an array.
    const Case cases[] = {
        {"{\"configuration\": {\"acq\": {\"frequency\": \"fast\"}}}", "configuration.acq.frequency"},
        {"{\"characteristics\": {\"serialNumbr\": \"x\"}}", "characteristics.serialNumbr"},
        {"{\"configuration\": {\"version\": 1.5}}", "configuration.version"},
        {"{\"configuration\": {\"storage\": {\"dataSets\": [{\"name\": 3}]}}}", "configuration.storage.dataSets.0.name"},
        {"{\"characteristics\": {\"versions\": {}}}", "characteristics.versions"},
        {"{\"configuration\": {\"dpp\": {\"amptekConfig\": [\"A;\", false]}}}", "configuration.dpp.amptekConfig.1"},
        {"{\"configuration\": ", "(top)"},
        {"[1, 2]", "(top)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        auto sim = SimProcess::start(sim_program(), {"--state", path_});
        EXPECT_TRUE(sim->port().empty());
        EXPECT_EQ(sim->wait(5000), 2);
        const std::string errors = sim->errors();
        EXPECT_NE(errors.find(path_ + ": " + c.key + ":"), std::string::npos) << errors;
        // One newline means one message: the first misfit ends the load, and nothing else is
        // printed.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(read(), c.text);
    }
}

TEST_F(StateFile, ANumberNoFileCanHoldIsRefusedAndTheFileStillLoads) {
    start({"--state", path_});
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        // Read afresh in each round, so the bad number is the only change sent.
        Filled<InstrumentConfigurationRecord> k;
        ASSERT_EQ(zel_get_configuration(&k.r), 0);
        collect_texts(k);
        k.r.acq.measure.leadDetectionThreshold = bad;
        EXPECT_EQ(zel_set_configuration(k.r), -3);
    }
    sim_->terminate();
    zel_disconnect();
    start({"--state", path_});  // fails the test when the file no longer loads
    Filled<InstrumentConfigurationRecord> after;
    ASSERT_EQ(zel_get_configuration(&after.r), 0);
    collect_texts(after);
    // 1.0 is the default, so none of the three refused values took its place.
    EXPECT_DOUBLE_EQ(after.r.acq.measure.leadDetectionThreshold, 1.0);
}

TEST_F(StateFile, WhatAFileLeavesOutKeepsItsDefault) {
    // The threshold is written as the integer 2 on purpose: a double field takes any JSON number.
    write("{\"characteristics\": {\"serialNumber\": \"FROM-FILE\"},"
          " \"configuration\": {\"acq\": {\"measure\": {\"leadDetectionThreshold\": 2}}}}");
    start({"--state", path_});
    EXPECT_EQ(serial(), "FROM-FILE");
    Filled<InstrumentConfigurationRecord> c;
    ASSERT_EQ(zel_get_configuration(&c.r), 0);
    collect_texts(c);
    EXPECT_DOUBLE_EQ(c.r.acq.measure.leadDetectionThreshold, 2.0);
    // The defaults must hold at both depths: beside the given key inside measure, and one level up
    // in acq.
    EXPECT_DOUBLE_EQ(c.r.acq.measure.calibration.evChannel, 20.0);
    EXPECT_EQ(c.r.acq.frequency, 250000);
}

TEST_F(StateFile, AMissingFileIsCreatedFromTheDefaultsAndLoadsAgain) {
    start({"--state", path_});
    const std::string first = read();
    EXPECT_NE(first.find("\"characteristics\""), std::string::npos);
    EXPECT_NE(first.find("\"leadDetectionThreshold\""), std::string::npos);
    EXPECT_EQ(zel_reset_configuration(), true);
    sim_->terminate();
    zel_disconnect();
    start({"--state", path_});
    EXPECT_EQ(serial(), "ZEL-SIM-0001");
    // Compared byte for byte, so a reset to the defaults and a reload must also keep the key order
    // and the number format.
    EXPECT_EQ(read(), first);
}

}  // namespace
