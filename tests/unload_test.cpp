// Unloading the library with the observer registered, as a host that loads
// it itself does: at unload the observer is withdrawn and its endpoint
// closed, so a later notification is refused instead of running code of
// the unloaded module, and the next load registers on the same port again.
// Processes that end with the observer registered end promptly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <corvane/corvane.h>

#include "rig/loaded_library.h"
#include "rig/server_process.h"
#include "zel_dotnet.h"

using namespace corvane;

namespace {

using Connect = int32_t ZEL_CALL(const char*, const char*);
using Register = int32_t ZEL_CALL(const char*, const char*, zel_notification_callback, zel_notification_callback,
                                  zel_notification_callback);

std::atomic<int> g_statuses{0};
void ZEL_CALL on_status(void*) { ++g_statuses; }
void ZEL_CALL on_other(void*) {}

constexpr const char* kObserverClass = "com.sarvel.zel.NotificationObserver";
constexpr int kDeliveryMs = 15000;  // a refused bind answers at once; Wine starts slowly

// What the library left with the middleware of this process.
struct Left {
    std::size_t endpoints;
    bool observer;
};
Left left_with_the_middleware() {
    ServiceManager* m = ServiceManager::auto_create();
    return {m->endpoints().size(), !m->find(kObserverClass, "zel_dotnet_observer").is_empty()};
}

}  // namespace

TEST(Unload, TwentyRoundsOfLoadRegisterNotifyAndUnloadNeverCallTheUnloadedModule) {
    corvane::init();
    rig::ServerProcess server;
    ASSERT_TRUE(server.bound()) << "zel_test_server never answered";
    const int observer_port = nettest::free_port();
    const std::string port_text = std::to_string(observer_port - 1);
    const std::string description = rig::observer_description("127.0.0.1", observer_port);

    std::size_t deliveries = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool connect_first = round % 4 != 3;  // some rounds register locally only
        rig::LoadedLibrary lib;
        ASSERT_TRUE(lib.loaded());
        auto* connect = lib.get<Connect>("zel_connect");
        auto* register_observer = lib.get<Register>("zel_registerObserver");
        ASSERT_TRUE(connect && register_observer);
        if (connect_first) {
            ASSERT_EQ(connect("127.0.0.1", server.port().c_str()), 0);
        }
        // 1 here would mean the last load's endpoint still held the port.
        ASSERT_EQ(register_observer("127.0.0.1", port_text.c_str(), &on_status, &on_other, &on_other),
                  connect_first ? 0 : 2);

        const int before = g_statuses.load();
        ASSERT_TRUE(server.notify(description, rig::status_message()));
        EXPECT_EQ(server.delivered(++deliveries, kDeliveryMs), 1);
        EXPECT_EQ(g_statuses.load(), before + 1);

        ASSERT_TRUE(lib.unload());
        const Left left = left_with_the_middleware();
        EXPECT_EQ(left.endpoints, 0u) << "the observer's endpoint is still open";
        EXPECT_FALSE(left.observer) << "the observer is still published";

        // This process is still alive after it: refused or unanswered.
        ASSERT_TRUE(server.notify(description, rig::status_message()));
        const int32_t after = server.delivered(++deliveries, kDeliveryMs);
        EXPECT_NE(after, 1) << "a notification reached the unloaded library";
        EXPECT_NE(after, rig::ServerProcess::kNoAnswer) << "the server never finished the delivery";
        EXPECT_EQ(g_statuses.load(), before + 1);
    }
}

TEST(Unload, ProcessesThatEndWithTheObserverRegisteredEndPromptly) {
    corvane::init();
    rig::ServerProcess server;
    ASSERT_TRUE(server.bound()) << "zel_test_server never answered";
    std::size_t deliveries = 0;
    // exit: main returns with the library loaded; unload: FreeLibrary first;
    // leave: unregistered, then the main thread alone ends.
    std::vector<const char*> modes = {"exit", "unload"};
    if (nettest::kProcessEndsWithItsLastThread) modes.push_back("leave");
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        const int observer_port = nettest::free_port();
        std::unique_ptr<nettest::Child> host = nettest::Child::spawn(
            nettest::program_path("zel_unload_host"), {mode, server.port(), std::to_string(observer_port - 1)});
        ASSERT_TRUE(host);
        // The host has the server notify it, and starts to end once its
        // callback has run.
        const int32_t status = server.delivered(++deliveries, 30000);
        int code = -1;
        ASSERT_EQ(status, 1) << "the host was never notified (exit status "
                             << (host->wait_for(0, &code) ? code : -1) << ")";
        const long long start = nettest::now_ms();
        const bool ended = host->wait_for(5000, &code);
        EXPECT_TRUE(ended) << "still running 5 s after its notification";
        if (ended) {
            EXPECT_EQ(code, 0);
        }
        EXPECT_LE(nettest::now_ms() - start, 5000);
    }
}
