// White-box tests, with the library linked into this executable: exceptions
// of any type stop at the exports, the connected flag, and the bind rule.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "zel_dotnet.h"
#include "core/client_state.h"
#include "core/connection.h"
#include "fixture.h"
#include "observer_port.h"

using namespace corvane;
using namespace rig;
using zel_dotnet::core::client_state;

namespace {

// Adds nothing to ServerFixture. The tests take their in-process server, local_, and their remote
// one, scripted_, from it, and look straight into client_state(). That state outlives a single
// test, so a test that changes its observer parts by hand puts them back before it ends.
class Guard : public ServerFixture {};

// Pairs a label for the failure trace with a function that throws one value of one type when it is
// called.
struct Thrower {
    const char* what;
    std::function<void()> raise;
};

// The first two types derive from std::exception. The text, the double and the int do not, so a
// handler for std::exception would let them through and it takes a catch-all to stop the whole
// table.
const Thrower kThrowers[] = {
    {"std::runtime_error", [] { throw std::runtime_error("server broke"); }},
    {"std::bad_alloc", [] { throw std::bad_alloc(); }},
    {"a text", [] { throw "server broke"; }},
    {"a double", [] { throw 2.5; }},
    {"an int", [] { throw 7; }},
};

// The operation is the name the in-process server is scripted under, call runs the export that
// reaches it, and failure is what that export must give when the operation throws.
struct Call {
    const char* operation;
    int32_t failure;
    std::function<int32_t()> call;
};

// Exports that give a status fail with 2. Boolean exports fail with false, which the int32_t cast
// turns into 0, so both kinds fit one table.
const Call kCalls[] = {
    {"startCalibration", 2, [] { return zel_startCalibration(); }},
    {"abort", 0, [] { return int32_t(zel_abort()); }},
    {"startAccuracyCheck", 2, [] { return startAccuracyCheck(); }},
    {"startSpectrumAcquisitionByCounts", 2, [] { return zel_acquisition_byCount(1); }},
    {"startSpectrumAcquisitionByDuration", 2, [] { return zel_acquisition_byDuration(1); }},
    {"requestStopMeasure", 2, [] { return zel_request_stop_measure(); }},
    {"resetZELConfiguration", 0, [] { return int32_t(zel_reset_configuration()); }},
    {"setLogLevel", 0, [] { return int32_t(zel_set_logLevel(1, 1)); }},
    {"getInstrumentCharacteristics", 2,
     [] {
         InstrumentCharacteristicsRecord r{};
         return zel_get_characteristics(&r);
     }},
    {"setInstrumentCharacteristics", 2, [] { return zel_set_characteristics(InstrumentCharacteristicsRecord{}); }},
    {"startMeasure", 2, [] { return zel_start_measure(MeasureCustomDataRecord{}, true); }},
    {"getLastMeasure", 0,
     [] {
         MeasureSummaryRecord r{};
         return int32_t(zel_get_lastMeasure(&r));
     }},
    {"getLastMeasures", 0,
     [] {
         MeasureSummaryRecord ids[4] = {};
         return int32_t(getLastMeasures(4, ids));
     }},
    {"getMeasure", 0,
     [] {
         // On the heap because the record is large, 32832 bytes in a 32-bit build. The empty
         // parentheses zero it.
         std::unique_ptr<MeasureDetailRecord> r(new MeasureDetailRecord());
         return int32_t(zel_get_measure(1, r.get()));
     }},
    {"getZELConfiguration", 2,
     [] {
         std::unique_ptr<InstrumentConfigurationRecord> r(new InstrumentConfigurationRecord());
         return zel_get_configuration(r.get());
     }},
    // The fetch before it answers; the write itself throws.
    {"setZELConfiguration", 2,
     [] {
         std::unique_ptr<InstrumentConfigurationRecord> r(new InstrumentConfigurationRecord());
         return zel_set_configuration(*r);
     }},
};

}  // namespace

TEST_F(Guard, NoExceptionOfAnyTypeLeavesAnExport) {
    connect(Path::InProcess);
    for (const Thrower& t : kThrowers) {
        for (const Call& c : kCalls) {
            SCOPED_TRACE(std::string(c.operation) + " throwing " + t.what);
            LocalAnswer throws;
            // Neither 2 nor 0, so an answer that got through in spite of the throw would match no
            // failure value in the table.
            throws.status = 1;
            throws.during = [&](Service&) { t.raise(); };
            local_->script(c.operation, throws);
            // No expected result is -100, so a call that throws before it assigns fails the second
            // check as well.
            int32_t result = -100;
            EXPECT_NO_THROW(result = c.call());
            EXPECT_EQ(result, c.failure);
        }
    }
}

TEST_F(Guard, ConnectedFlagFollowsOnlySuccessfulBindsAndDisconnect) {
    auto& state = client_state();
    const std::string port = port_text();
    // Starts from a known state, whatever an earlier test left bound.
    zel_disconnect();
    EXPECT_FALSE(state.connected);

    EXPECT_EQ(zel_connect("127.0.0.1", "0"), -1);  // no earlier binding
    EXPECT_FALSE(state.connected);
    EXPECT_TRUE(state.server.is_empty());

    // Publishing makes the server reachable but binds nothing, so the flag turns true through the
    // connect that follows.
    publish(Path::Remote);
    EXPECT_EQ(zel_connect("127.0.0.1", port.c_str()), 0);
    EXPECT_TRUE(state.connected);
    // Kept for comparison by identity: after a failed connect the same object must still be bound,
    // not merely some server.
    RefObject* bound = state.server.get_();
    EXPECT_EQ(bound, scripted_.get());

    EXPECT_EQ(zel_connect("127.0.0.1", "0"), -1);  // fails: flag and binding stay
    EXPECT_TRUE(state.connected);
    EXPECT_EQ(state.server.get_(), bound);
    EXPECT_EQ(zel_connect(nullptr, "1"), -1);
    EXPECT_TRUE(state.connected);
    EXPECT_EQ(state.server.get_(), bound);

    EXPECT_EQ(zel_disconnect(), 0);
    EXPECT_FALSE(state.connected);
    EXPECT_TRUE(state.server.is_empty());
}

TEST_F(Guard, DisconnectLeavesTheObserverPartsAlone) {
    auto& state = client_state();
    connect(Path::Remote);
    state.observer_description = "zel_dotnet_observer@TCPIP:h:5001";
    state.listening_address << "TCPIP:0.0.0.0:5001";
    EXPECT_EQ(zel_disconnect(), 0);
    EXPECT_EQ(state.observer_description, "zel_dotnet_observer@TCPIP:h:5001");
    EXPECT_EQ(state.listening_address.str(), "TCPIP:0.0.0.0:5001");
    // The client state is shared by the tests in this process, and the one that checks its
    // starting values expects both texts to be empty.
    state.observer_description.clear();
    state.listening_address.str("");
}

TEST_F(Guard, BindServerPutsTheClassInFrontUnlessItIsThere) {
    publish(Path::Remote);
    const std::string port = port_text();
    char name[256];
    // The address is what the caller passes, bound is the full name the library must ask for, and
    // found says whether a server answers to that name.
    struct Case {
        std::string address, bound;
        bool found;
    };
    const Case cases[] = {
        {"zel_server@TCPIP:127.0.0.1:" + port, "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:" + port, true},
        {"com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:" + port,
         "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:" + port, true},
        // Only a prefix at the start counts.
        {"x com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:" + port,
         "com.sarvel.zel.ZELServer:x com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:" + port, false},
        {"", "com.sarvel.zel.ZELServer:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // A fresh reference for each case, so that a server bound by the case before cannot pass
        // for a result of this one.
        AutoRefBase server;
        EXPECT_EQ(zel_dotnet::core::bind_server(server, c.address.c_str()), c.found);
        EXPECT_EQ(server.is_empty(), !c.found);
        // The name is recorded for failed binds too: the empty address is not found, yet the class
        // and its colon must have been asked for. A negative result ends the test before the
        // buffer is read.
        ASSERT_GE(fault::last_bind_name(name, sizeof name), 0);
        EXPECT_EQ(std::string(name), c.bound);
    }
}

TEST_F(Guard, TheClientStateStartsEmptyWithTheProcessManager) {
    auto& state = client_state();
    EXPECT_EQ(state.service_manager.get_(), ServiceManager::auto_create());
    EXPECT_TRUE(state.observer.is_empty());
    EXPECT_TRUE(state.observer_description.is_empty());
    EXPECT_EQ(state.listening_address.str(), "");
    // Compares addresses: the state must refer to the one method object, not to an equal copy.
    EXPECT_EQ(&state.on_message, &zel_dotnet::notifications::on_message_method());
}

TEST_F(Guard, NoExceptionOfAnyTypeLeavesTheObserverExports) {
    // A port of 0 means that none was found, and the endpoint checks below would then prove
    // nothing.
    const int port = free_observer_port();
    ASSERT_NE(port, 0);
    const std::string text = port_text_for(port);
    const std::string listening = "TCPIP:0.0.0.0:" + std::to_string(port);
    ServiceManager* manager = ServiceManager::auto_create();
    connect(Path::InProcess);
    for (const Thrower& t : kThrowers) {
        SCOPED_TRACE(t.what);
        LocalAnswer throws;
        throws.during = [&](Service&) { t.raise(); };
        local_->script("registerObserver", throws);
        local_->script("unregisterObserver", throws);
        int32_t result = -100;
        // Registered locally, the server not told.
        EXPECT_NO_THROW(result = zel_registerObserver("127.0.0.1", text.c_str(), nullptr, nullptr, nullptr));
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(manager->is_endpoint_open(listening.c_str()));
        EXPECT_NO_THROW(result = zel_unregisterObserver());
        // The failed unregistration keeps the observer registered. That is why the repeat below,
        // with the scripts forgotten, gives 0 and closes the endpoint instead of reporting that
        // nothing was registered.
        EXPECT_EQ(result, 2);

        local_->forget();
        EXPECT_EQ(zel_unregisterObserver(), 0);
        EXPECT_FALSE(manager->is_endpoint_open(listening.c_str()));
    }
    // The observer outlives its unregistration; leave the state as loaded.
    manager->unpublish(dynamic_cast<Service*>(client_state().observer.get_()));
    // Cleared last, because the unpublish above takes its object from this reference.
    client_state().observer.set_(nullptr);
}
