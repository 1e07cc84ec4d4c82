// Hosts that end with endpoints open and services bound, and the Win32
// build talking to a Linux process.
#include <atomic>
#include <vector>

#include "fixture.h"

using namespace corvane;
using namespace nettest;

namespace {

std::atomic<long long> g_exiting_at{0};

// "test.Echo.exiting": the exit helper is about to end.
class Exiting : public Service::CallMethod {
public:
    Exiting() : CallMethod(kEchoClass, "test.Echo.exiting") {}
    int32_t invoke(AutoRef<Service>, const Tuple&, Tuple&) override {
        g_exiting_at = now_ms();
        return 0;
    }
};
Exiting g_exiting;

}  // namespace

// This process serves the test service; the helper is the host. In the
// "leave" modes the host closes its endpoint and only its main thread ends:
// it is gone within the bound only if the middleware's thread ended too.
TEST_F(NetTest, HostEndsWithinFiveSecondsWithEndpointsOpenOrClosed) {
    install_test_service();
    manager_->serve_any_peer(true);
    const int port = free_port();
    ASSERT_TRUE(open(address(port)));
    std::vector<const char*> modes = {"return", "exit_in_handler", "busy", "unload"};
    if (kProcessEndsWithItsLastThread) modes.insert(modes.end(), {"leave", "leave_from_handler"});
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        g_exiting_at = 0;
        std::unique_ptr<Child> host =
            Child::spawn(program_path("corvane_net_exit_helper"), {mode, std::to_string(port)});
        ASSERT_TRUE(host);
        int code = -1;
        const long long give_up = now_ms() + 30000;
        while (g_exiting_at.load() == 0 && now_ms() < give_up && !host->wait_for(0, &code)) sleep_ms(10);
        ASSERT_NE(g_exiting_at.load(), 0) << "the host never got ready to exit (exit status " << code << ")";
        const bool ended = host->wait_for(5000, &code);
        EXPECT_TRUE(ended) << "still running 5 s after it started to exit";
        if (ended) {
            EXPECT_EQ(code, 0);
            EXPECT_LE(now_ms() - g_exiting_at.load(), 5000);
        }
    }
}

// The Win32 build against the Linux build's test server.
TEST_F(NetTest, Win32ProcessExchangesWithALinuxProcess) {
#if !defined(_WIN32)
    GTEST_SKIP() << "only the Win32 build (under Wine) crosses to a Linux peer";
#elif !defined(ZEL_LINUX_PEER_DIR)
    GTEST_SKIP() << "no Linux test server: build the linux preset, then configure the Win32 build with "
                    "-DZEL_LINUX_PEER_DIR=<Linux build>/bin to run this test";
#else
    const int port = free_port();
    const std::string program = unix_program_path(ZEL_LINUX_PEER_DIR, "corvane_net_test_server");
    // Wine cannot wait for a Linux child: it ends on the shutdown call, or
    // by itself after its lifetime.
    std::unique_ptr<Child> linux_server =
        Child::spawn(program, {std::to_string(port), "--lifetime-ms", "60000"});
    ASSERT_TRUE(linux_server) << "cannot start " << program;
    AutoRef<Service> server = bind_retry(echo_name(port), 20000);
    ASSERT_TRUE(server) << "the Linux test server at " << program << " does not answer";

    Tuple reply;
    EXPECT_EQ(call(server, "check", all_values("client"), reply), 1);
    EXPECT_EQ(reply, all_values("server"));

    const int observer_port = open_observer();
    std::atomic<bool> seen_ok{false};
    Observer::set_handler([&](const Tuple& req, Tuple& rep) {
        Tuple got(req);
        got.set_class_name(Symbol("test.AllValues"));
        seen_ok = got == all_values("server");
        rep = all_values("client");
        return 1;
    });
    Tuple request("test.Echo.callback");
    request.set_astring("observer", AString(observer_name(observer_port)));
    EXPECT_EQ(server->call(request, reply), 1);
    EXPECT_TRUE(seen_ok.load());
    EXPECT_EQ(reply, all_values("client"));

    EXPECT_EQ(call(server, "shutdown", Tuple(), reply), 0);
#endif
}
