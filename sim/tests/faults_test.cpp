// Faults on demand reach the library's caller as the library documents: a
// failure value, no crash, no wait past the call time-out; and the call
// after a fault is served again.
#include <chrono>

#include "codes.h"
#include "records.h"
#include "sim_fixture.h"

using namespace simtest;

namespace {

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// zel_get_characteristics: 2 when the call raised; a record without texts
// when the status was negative (the reply is not read).
enum class Got { Filled, Untouched, Failed };
Got characteristics() {
    Filled<InstrumentCharacteristicsRecord> c;
    const int32_t r = zel_get_characteristics(&c.r);
    collect_texts(c);
    if (r == 2) return Got::Failed;
    return c.r.serialNumber ? Got::Filled : Got::Untouched;
}

class Faults : public SimTest {};

TEST_F(Faults, EachKindGivesTheExportsFailureValueAndTheNextCallIsServed) {
    start({"--fault", "startAccuracyCheck:status", "--fault", "getInstrumentCharacteristics:raise:2", "--fault",
           "getZELConfiguration:drop:2", "--fault", "getLastMeasure:malformed:2"});
    struct Case {
        const char* what;
        bool every_second;  // the fault fires on calls 2, 4, ...
        bool (*call)();     // true: the export answered its failure value
    };
    const Case cases[] = {
        {"status: startAccuracyCheck passes -1 on", false, [] { return startAccuracyCheck() == zelsim::kRefused; }},
        {"raise: zel_get_characteristics gives 2", true, [] { return characteristics() == Got::Failed; }},
        {"drop: zel_get_configuration gives 2", true,
         [] {
             Filled<InstrumentConfigurationRecord> c;
             const bool failed = zel_get_configuration(&c.r) == 2;
             collect_texts(c);
             return failed;
         }},
        {"malformed: zel_get_lastMeasure gives false and writes nothing", true,
         [] {
             MeasureSummaryRecord last{};
             last.id = 9;
             return !zel_get_lastMeasure(&last) && last.id == 9;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.every_second) {
            EXPECT_FALSE(c.call()) << "the first call is served";
        }
        const auto t = Clock::now();
        EXPECT_TRUE(c.call());
        EXPECT_LT(ms_since(t), 3000);
        if (c.every_second) {
            EXPECT_FALSE(c.call()) << "the call after the fault is served";
        }
    }
}

TEST_F(Faults, EveryNthOnceAndAlwaysFireOnTheirCalls) {
    struct Case {
        const char* fault;
        std::vector<Got> calls;
    };
    const Got ok = Got::Filled, bad = Got::Untouched;
    const Case cases[] = {
        {"getInstrumentCharacteristics:status:3", {ok, ok, bad, ok, ok, bad, ok}},
        {"getInstrumentCharacteristics:status:once", {bad, ok, ok, ok}},
        {"getInstrumentCharacteristics:status", {bad, bad, bad}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        start({"--fault", c.fault});
        for (std::size_t i = 0; i < c.calls.size(); ++i) EXPECT_EQ(characteristics(), c.calls[i]) << "call " << i + 1;
        zel_disconnect();
        sim_->terminate();
    }
}

TEST_F(Faults, AStallEndsTheCallAtTheTimeOutAndTheSimulatorAnswersAfterwards) {
    start({"--fault", "startAccuracyCheck:stall:once"});
    const auto t = Clock::now();
    EXPECT_EQ(startAccuracyCheck(), 2);
    const long long took = ms_since(t);
    EXPECT_GE(took, 9000);
    EXPECT_LT(took, 13000);
    // The late answer went nowhere; the next call is served (it may wait for
    // the stalled handler to finish).
    const auto u = Clock::now();
    EXPECT_EQ(characteristics(), Got::Filled);
    EXPECT_LT(ms_since(u), 5000);
}

TEST(FaultOptions, ABadFaultStopsStartUpWithAMessage) {
    for (const char* bad : {"getMeasure", "getMeasure:explode", "noSuchOperation:status", "getMeasure:drop:0",
                            "getMeasure:drop:x"}) {
        SCOPED_TRACE(bad);
        auto sim = SimProcess::start(sim_program(), {"--fault", bad});
        EXPECT_TRUE(sim->port().empty());
        EXPECT_EQ(sim->wait(5000), 2);
        EXPECT_NE(sim->errors().find("--fault"), std::string::npos) << sim->errors();
    }
}

}  // namespace
