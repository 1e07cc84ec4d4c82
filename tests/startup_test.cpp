// Loading and unloading the library: the middleware is started once per
// load, by whichever export runs first; a failure at start-up gives the
// failure value and the next export starts again; the onMessage call method
// exists from load to unload.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "notifications/observer.h"
#include "rig/loaded_library.h"

using namespace corvane;

namespace {

using Library = rig::LoadedLibrary;

using IntExport = int32_t();
using BoolExport = bool();

constexpr const char* kOnMessage = "com.sarvel.zel.NotificationObserver.onMessage";

class Observer : public com::sarvel::zel::NotificationObserver {
public:
    int32_t onMessage(const Tuple&) override { return 5; }
};

// Delivers an onMessage call to an observer: 5 while the library's call
// method is registered, NoSuchMethod without it.
int32_t deliver_to_observer() {
    AutoRef<Observer> observer(new Observer());
    Tuple request, reply;
    return observer->call(kOnMessage, request, reply);
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override { fault::reset(); }
    void TearDown() override { fault::reset(); }
};

}  // namespace

TEST_F(Startup, MiddlewareStartsOncePerLoadAndAfterAFailedStart) {
    {
        Library lib;
        ASSERT_TRUE(lib.loaded());
        auto* disconnect = lib.get<IntExport>("zel_disconnect");
        auto* abort = lib.get<BoolExport>("zel_abort");
        auto* calibrate = lib.get<IntExport>("zel_startCalibration");
        ASSERT_TRUE(disconnect && abort && calibrate);
        EXPECT_EQ(fault::count(fault::Op::Init), 0u);  // loading starts nothing

        // A failing start: the failure value, and the next export tries again.
        fault::arm(fault::Op::Init, 1);
        EXPECT_EQ(disconnect(), 2);
        fault::arm(fault::Op::Init, 1);
        EXPECT_FALSE(abort());
        EXPECT_EQ(fault::count(fault::Op::Init), 2u);

        EXPECT_EQ(disconnect(), 0);
        EXPECT_EQ(fault::count(fault::Op::Init), 3u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(disconnect(), 0);
            EXPECT_FALSE(abort());       // no server bound
            EXPECT_EQ(calibrate(), 2);
        }
        EXPECT_EQ(fault::count(fault::Op::Init), 3u);
    }
    {
        Library again;  // a new load starts the middleware again, once
        ASSERT_TRUE(again.loaded());
        auto* disconnect = again.get<IntExport>("zel_disconnect");
        ASSERT_TRUE(disconnect);
        EXPECT_EQ(disconnect(), 0);
        EXPECT_EQ(disconnect(), 0);
        EXPECT_EQ(fault::count(fault::Op::Init), 4u);
    }
}

TEST_F(Startup, TheOnMessageCallMethodLivesFromLoadToUnload) {
    EXPECT_EQ(deliver_to_observer(), error::NoSuchMethod);
    {
        Library lib;
        ASSERT_TRUE(lib.loaded());
        EXPECT_EQ(fault::count(fault::Op::Init), 0u);
        EXPECT_EQ(deliver_to_observer(), 5);  // before any export has run
        auto* disconnect = lib.get<IntExport>("zel_disconnect");
        ASSERT_TRUE(disconnect);
        EXPECT_EQ(disconnect(), 0);
        EXPECT_EQ(deliver_to_observer(), 5);
    }
    EXPECT_EQ(deliver_to_observer(), error::NoSuchMethod);
}
