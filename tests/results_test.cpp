// What every export that carries a server status makes of it, on both
// server paths: a refusal (a negative status) is never reported as success,
// and a status the server accepts gives the result it always gave. Also the
// read-modify-write of the configuration, which a refused read once turned
// into a write of zeros.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <corvane/corvane.h>

#include "zel_dotnet.h"
#include "fixture.h"
#include "observer_port.h"

using namespace corvane;
using namespace rig;

namespace {

// How an export reduces the server's status.
enum class Rule {
    ZeroOrRefusal,  // 0 when accepted, the negative status when refused
    TrueOrFalse,    // a boolean: true when accepted, false when refused
    Unchanged,      // the status as it came
    Accepted,       // 1 when accepted, 0 when refused
    ExactlyOne,     // a boolean: true for a status of exactly 1
};

int32_t expected_result(Rule rule, int32_t status) {
    switch (rule) {
    case Rule::ZeroOrRefusal: return status < 0 ? status : 0;
    case Rule::TrueOrFalse: return status >= 0 ? 1 : 0;
    case Rule::Unchanged: return status;
    case Rule::Accepted: return status >= 0 ? 1 : 0;
    case Rule::ExactlyOne: return status == 1 ? 1 : 0;
    }
    return -999;
}

template <class R>
R zeroed() {
    R r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    return r;
}

int32_t get_characteristics() {
    auto r = zeroed<InstrumentCharacteristicsRecord>();
    return zel_get_characteristics(&r);
}
int32_t get_configuration() {
    auto r = zeroed<InstrumentConfigurationRecord>();
    return zel_get_configuration(&r);
}
int32_t get_last_measures() {
    MeasureSummaryRecord ids[4] = {};
    return getLastMeasures(4, ids);
}
int32_t get_measure() {
    static MeasureDetailRecord r;  // 32 KB: not on the test's stack
    return zel_get_measure(3, &r);
}

// The observer's port for registration rows, and the text that gives it.
std::string observer_port_text() {
    static const std::string text = port_text_for(free_observer_port());
    return text;
}
int32_t register_observer() {
    return zel_registerObserver("127.0.0.1", observer_port_text().c_str(), nullptr, nullptr, nullptr);
}
bool observer_endpoint_open() {
    const int port = std::stoi(observer_port_text()) + 1;
    return ServiceManager::auto_create()->is_endpoint_open(("TCPIP:0.0.0.0:" + std::to_string(port)).c_str());
}

struct Row {
    const char* name;
    const char* operation;  // the operation whose status is scripted
    Rule rule;
    std::function<int32_t()> call;  // a boolean result as 0 or 1
};

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"zel_get_characteristics", "getInstrumentCharacteristics", Rule::ZeroOrRefusal, get_characteristics},
        {"zel_set_characteristics", "setInstrumentCharacteristics", Rule::ZeroOrRefusal,
         [] { return zel_set_characteristics(zeroed<InstrumentCharacteristicsRecord>()); }},
        {"zel_start_measure", "startMeasure", Rule::ZeroOrRefusal,
         [] { return zel_start_measure(zeroed<MeasureCustomDataRecord>(), true); }},
        {"zel_get_configuration", "getZELConfiguration", Rule::ZeroOrRefusal, get_configuration},
        // Its first read is scripted: the write answers 0 by default.
        {"zel_set_configuration (read)", "getZELConfiguration", Rule::ZeroOrRefusal,
         [] { return zel_set_configuration(zeroed<InstrumentConfigurationRecord>()); }},
        {"zel_set_configuration (write)", "setZELConfiguration", Rule::ZeroOrRefusal,
         [] { return zel_set_configuration(zeroed<InstrumentConfigurationRecord>()); }},
        {"zel_startCalibration", "startCalibration", Rule::ZeroOrRefusal, [] { return zel_startCalibration(); }},
        {"zel_request_stop_measure", "requestStopMeasure", Rule::ZeroOrRefusal,
         [] { return zel_request_stop_measure(); }},
        {"zel_abort", "abort", Rule::TrueOrFalse, [] { return int32_t(zel_abort()); }},
        {"zel_reset_configuration", "resetZELConfiguration", Rule::TrueOrFalse,
         [] { return int32_t(zel_reset_configuration()); }},
        {"zel_set_logLevel", "setLogLevel", Rule::TrueOrFalse, [] { return int32_t(zel_set_logLevel(3, 4)); }},
        {"zel_registerObserver", "registerObserver", Rule::ZeroOrRefusal,
         [] {
             const int32_t result = register_observer();
             if (result == 0) zel_unregisterObserver();
             return result;
         }},
        {"zel_unregisterObserver", "unregisterObserver", Rule::ZeroOrRefusal,
         [] {
             if (register_observer() != 0) return int32_t(-999);
             return zel_unregisterObserver();
         }},
        // Already reporting the status; unchanged.
        {"startAccuracyCheck", "startAccuracyCheck", Rule::Unchanged, [] { return startAccuracyCheck(); }},
        {"zel_acquisition_byCount", "startSpectrumAcquisitionByCounts", Rule::Accepted,
         [] { return zel_acquisition_byCount(100); }},
        {"zel_acquisition_byDuration", "startSpectrumAcquisitionByDuration", Rule::Accepted,
         [] { return zel_acquisition_byDuration(2500000); }},
        {"zel_get_lastMeasure", "getLastMeasure", Rule::ExactlyOne,
         [] {
             MeasureSummaryRecord r{};
             return int32_t(zel_get_lastMeasure(&r));
         }},
        {"getLastMeasures", "getLastMeasures", Rule::ExactlyOne, [] { return int32_t(get_last_measures()); }},
        {"zel_get_measure", "getMeasure", Rule::ExactlyOne, [] { return int32_t(get_measure()); }},
    };
    return table;
}

class Results : public ServerFixture, public ::testing::WithParamInterface<Path> {
protected:
    void TearDown() override {
        zel_unregisterObserver();
        ServerFixture::TearDown();
    }
    // Operations received by the server of this path, in order.
    std::vector<std::string> operations() const {
        std::vector<std::string> out;
        for (const Seen& s : seen(GetParam())) out.push_back(s.operation);
        return out;
    }
    void forget() {
        scripted_->forget();
        local_->forget();
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothPaths, Results, ::testing::Values(Path::Remote, Path::InProcess), path_name);

TEST_P(Results, EachExportReportsARefusalAndPassesAnAcceptedStatusAsBefore) {
    ASSERT_NE(observer_port_text(), port_text_for(0)) << "no port for the observer's endpoint";
    connect(GetParam());
    for (const Row& row : rows()) {
        for (int32_t status : {-1000014, -5, -1, 0, 1, 2, 7}) {
            SCOPED_TRACE(std::string(row.name) + " with status " + std::to_string(status));
            forget();
            answer(row.operation, status);
            const int32_t result = row.call();
            EXPECT_EQ(result, expected_result(row.rule, status));
            if (status < 0) {
                EXPECT_NE(result, 2) << "a refusal must not read as a middleware failure";
            }
            // Whatever the server answered, no observer endpoint is left open.
            EXPECT_FALSE(observer_endpoint_open());
        }
    }
}

TEST_P(Results, ARefusedRegistrationIsUndoneSoThatTheNextOneRegisters) {
    connect(GetParam());
    answer("registerObserver", -1);
    EXPECT_EQ(register_observer(), -1);
    EXPECT_FALSE(observer_endpoint_open());
    answer("registerObserver", 0);
    EXPECT_EQ(register_observer(), 0) << "still counted as registered after the refusal";
    EXPECT_TRUE(observer_endpoint_open());
    answer("unregisterObserver", -1);
    EXPECT_EQ(zel_unregisterObserver(), -1);
    EXPECT_FALSE(observer_endpoint_open());
    EXPECT_EQ(zel_unregisterObserver(), 1) << "the local side is withdrawn after a refused unregistration";
}

TEST_P(Results, AReadModifyWriteAfterARefusedReadWritesNothing) {
    connect(GetParam());
    // The server refuses to give its configuration: a host that reads,
    // changes a field and writes back learns of it at the read, and the
    // write's own read refuses too, so nothing reaches the server's state.
    answer("getZELConfiguration", -1);
    static InstrumentConfigurationRecord record;
    std::memset(&record, 0, sizeof record);
    EXPECT_EQ(zel_get_configuration(&record), -1);
    record.acq.frequency = 250000;
    EXPECT_EQ(zel_set_configuration(record), -1);
    EXPECT_EQ(operations(), (std::vector<std::string>{"getZELConfiguration", "getZELConfiguration"}));

    // Once the read is accepted, the write goes through as before.
    forget();
    EXPECT_EQ(zel_set_configuration(record), 0);
    EXPECT_EQ(operations(), (std::vector<std::string>{"getZELConfiguration", "setZELConfiguration"}));
}
