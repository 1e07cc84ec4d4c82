// The I/O thread's life: it runs while an endpoint is open, ends once the
// last one has closed (from any thread, the I/O thread included), and
// starts again for the next open, which then delivers calls as before. A
// library that closes its endpoint as it unloads does not wait for it.
#include <atomic>
#include <thread>

#include "fixture.h"

using namespace corvane;
using namespace nettest;

namespace {

constexpr int kEndMs = 5000;  // the thread ends well within this

class LifecycleTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Endpoints of earlier tests are closed; their thread may still be ending.
        const int left = wait_io_threads(0, kEndMs);
        can_tell_ = left >= 0;
        if (!can_tell_) std::printf("this system cannot name threads: only the deliveries are checked\n");
        ASSERT_TRUE(!can_tell_ || left == 0) << left << " I/O threads with no endpoint open";
        Observer::set_handler([this](const Tuple&, Tuple& rep) {
            ++delivered_;
            rep = Tuple();
            return 1;
        });
    }

    // The server calls this process back at `port`: the callback's status.
    int32_t call_back(AutoRef<Service>& server, int port) {
        Tuple request("test.Echo.callback");
        request.set_astring("observer", AString(observer_name(port)));
        Tuple reply;
        try {
            return server->call(request, reply);
        } catch (int code) {
            return code;
        }
    }

    void expect_io_threads(int n) {
        if (can_tell_) {
            EXPECT_EQ(wait_io_threads(n, kEndMs), n);
        }
    }

    bool can_tell_ = false;
    std::atomic<int> delivered_{0};
};

}  // namespace

TEST_F(LifecycleTest, ThreadEndsWithTheLastEndpointAndStartsWithTheNext) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int first = open_observer();
        const int second = open_observer();
        ASSERT_TRUE(first && second);
        expect_io_threads(1);
        const int before = delivered_.load();
        EXPECT_EQ(call_back(server, first), 1);
        EXPECT_EQ(delivered_.load(), before + 1);

        // One endpoint left: the thread stays and serves it.
        ASSERT_TRUE(manager_->close_endpoint(address(first).c_str()));
        sleep_ms(100);
        expect_io_threads(1);
        EXPECT_EQ(call_back(server, second), 1);
        EXPECT_EQ(delivered_.load(), before + 2);

        ASSERT_TRUE(manager_->close_endpoint(address(second).c_str()));
        expect_io_threads(0);
        EXPECT_NE(call_back(server, second), 1) << "a closed endpoint was called";
        EXPECT_EQ(delivered_.load(), before + 2);
    }
}

TEST_F(LifecycleTest, HandlerThatClosesTheLastEndpointEndsTheThreadAfterItsReply) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    const int port = open_observer();
    ASSERT_NE(port, 0);
    bool closed = false;
    Observer::set_handler([&](const Tuple&, Tuple& rep) {
        closed = manager_->close_endpoint(address(port).c_str());
        rep = Tuple();
        return 1;
    });
    EXPECT_EQ(call_back(server, port), 1) << "the reply of the closing call was lost";
    EXPECT_TRUE(closed);
    expect_io_threads(0);

    // Opened again from this thread: calls are delivered again.
    Observer::set_handler([this](const Tuple&, Tuple& rep) {
        ++delivered_;
        rep = Tuple();
        return 1;
    });
    const int again = open_observer();
    ASSERT_NE(again, 0);
    expect_io_threads(1);
    EXPECT_EQ(call_back(server, again), 1);
    EXPECT_EQ(delivered_.load(), 1);
}

TEST_F(LifecycleTest, ManyOpensAndClosesInARowLeaveOneWorkingThread) {
    // Each close lets the thread end while the next open may start one. A
    // thread that has stopped serving may still be ending for a moment,
    // but they do not pile up, and an open endpoint is always served.
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    for (int i = 0; i < 50; ++i) {
        const int port = open_observer();
        ASSERT_NE(port, 0);
        if (i % 10 == 9) {
            EXPECT_EQ(call_back(server, port), 1) << i;
            expect_io_threads(1);
        }
        ASSERT_TRUE(manager_->close_endpoint(address(port).c_str()));
    }
    EXPECT_EQ(delivered_.load(), 5);
    expect_io_threads(0);
}

TEST_F(LifecycleTest, AnEndpointClosedAsALibraryUnloadsDoesNotWaitForABusyThread) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    const int port = open_observer();
    ASSERT_NE(port, 0);
    std::atomic<bool> busy{false};
    constexpr int kBusyMs = 1500;
    Observer::set_handler([&](const Tuple&, Tuple& rep) {
        busy = true;
        sleep_ms(kBusyMs);
        rep = Tuple();
        return 1;
    });
    std::atomic<int32_t> status{0};
    std::thread caller([&] { status = call_back(server, port); });
    for (int i = 0; i < 500 && !busy; ++i) sleep_ms(10);
    ASSERT_TRUE(busy.load());

    void* lib = load_module("corvane_net_close_dll");
    ASSERT_NE(lib, nullptr);
    auto open_in_lib = reinterpret_cast<int (*)(int)>(module_symbol(lib, "close_dll_open"));
    ASSERT_NE(open_in_lib, nullptr);
    const int lib_port = free_port();
    ASSERT_EQ(open_in_lib(lib_port), 0);
    const long long start = now_ms();
    EXPECT_TRUE(unload_module(lib));
    const long long took = now_ms() - start;
    EXPECT_FALSE(manager_->is_endpoint_open(address(lib_port).c_str()));
#if defined(_WIN32)
    // Inside DllMain: waiting for the handler would hold the loader lock.
    EXPECT_LT(took, kBusyMs / 2) << "the unload waited for the I/O thread";
#else
    (void)took;  // no loader lock: the close may wait, as any close does
#endif
    caller.join();
    EXPECT_EQ(status.load(), 1);

    // Once the thread is free the endpoint is closed for real.
    Raw peer;
    bool refused = false;
    for (int i = 0; i < 100 && !refused; ++i) {
        refused = !peer.connect(lib_port);
        if (!refused) sleep_ms(20);
    }
    EXPECT_TRUE(refused) << "the library's endpoint still accepts connections";
}
