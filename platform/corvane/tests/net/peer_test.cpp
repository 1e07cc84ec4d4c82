// Endpoints: who may call them, calls delivered on the I/O thread while the
// client thread is busy, handlers that close, bind and call, and endpoints
// that cannot be opened.
#include <atomic>
#include <mutex>
#include <thread>

#include "fixture.h"

using namespace corvane;
using namespace nettest;

namespace {

Tuple message_for_observer() {
    Tuple t(kObserverMethod);
    t.set_astring("id", AString("ZZ_STATUS"));
    return t;
}

// Waits up to `ms` for `flag`.
bool wait_flag(const std::atomic<bool>& flag, int ms) {
    const long long end = now_ms() + ms;
    while (!flag.load() && now_ms() < end) sleep_ms(5);
    return flag.load();
}

// Waits up to `ms` for the server's last callback_later to finish; its status.
int32_t later_status(AutoRef<Service>& server, int ms) {
    const long long end = now_ms() + ms;
    for (;;) {
        Tuple stats;
        Tuple request("test.Echo.stats");
        if (server->call(request, stats) == 0 && stats.get_int("later_status", kPending) != kPending)
            return stats.get_int("later_status", kPending);
        if (now_ms() >= end) return kPending;
        sleep_ms(20);
    }
}

}  // namespace

TEST_F(NetTest, EndpointDeliversOnlyFromHostsThisProcessBound) {
    start_server();
    AutoRef<Service> server = bind_server();  // trusts 127.0.0.1 from now on
    ASSERT_TRUE(server);
    // Like the library's observer: on all interfaces.
    const int port = open_observer("0.0.0.0");
    std::atomic<int> delivered{0};
    Observer::set_handler([&](const Tuple&, Tuple& reply) {
        ++delivered;
        reply.set_int("ok", 1);
        return 1;
    });

    // A stranger: another loopback address, which this process never bound.
    {
        Raw stranger;
        ASSERT_TRUE(stranger.connect(port, "127.0.0.2"));
        const RawReply r = raw_call(stranger, kObserverClass, "obs", message_for_observer(), 3000);
        EXPECT_EQ(r.end, Raw::End::Closed) << "a stranger's call was answered";
        Raw prober;
        ASSERT_TRUE(prober.connect(port, "127.0.0.2"));
        Bytes probe;
        encode_probe(probe, 1, kObserverClass, "obs");
        prober.send(probe);
        EXPECT_EQ(prober.next(3000), Raw::End::Closed) << "a stranger's probe was answered";
    }
    EXPECT_EQ(delivered.load(), 0);

    // The server this process bound calls back from 127.0.0.1: delivered.
    Tuple request("test.Echo.callback");
    request.set_astring("observer", AString(observer_name(port)));
    Tuple reply;
    EXPECT_EQ(server->call(request, reply), 1);
    EXPECT_EQ(delivered.load(), 1);
    EXPECT_EQ(reply.get_int("ok", 0), 1);

    // A process that serves any peer says so; then the stranger is served.
    manager_->serve_any_peer(true);
    Raw stranger;
    ASSERT_TRUE(stranger.connect(port, "127.0.0.2"));
    const RawReply r = raw_call(stranger, kObserverClass, "obs", message_for_observer(), 3000);
    EXPECT_EQ(r.end, Raw::End::Data);
    EXPECT_EQ(r.message.status, 1);
    EXPECT_EQ(delivered.load(), 2);
}

TEST_F(NetTest, AHandlerReadsTheAddressOfThePeerWhoseCallItHandles) {
    manager_->serve_any_peer(true);
    std::mutex m;
    std::string seen = "(not called)";
    Observer::set_handler([&](const Tuple&, Tuple&) {
        std::lock_guard<std::mutex> g(m);
        seen = net::calling_peer();
        return 1;
    });
    struct Case {
        const char* what;
        const char* endpoint;  // the host the endpoint listens on
        const char* from;      // the peer's own address (null: the system's choice)
        const char* to;        // the address the peer connects to
        const char* expected;
    };
    const Case cases[] = {
        {"IPv4 loopback", "127.0.0.1", nullptr, "127.0.0.1", "127.0.0.1"},
        {"another loopback address", "0.0.0.0", "127.0.0.2", "127.0.0.1", "127.0.0.2"},
        {"IPv6 loopback", "::1", nullptr, "::1", "::1"},
#if !defined(_WIN32)
        // Linux endpoints on :: take IPv4 peers too.
        {"IPv4 peer of an IPv6 endpoint", "::", "127.0.0.2", "127.0.0.1", "127.0.0.2"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = open_observer(c.endpoint);
        Raw peer;
        ASSERT_TRUE(peer.connect(port, c.from, c.to));
        const RawReply r = raw_call(peer, kObserverClass, "obs", message_for_observer());
        ASSERT_EQ(r.end, Raw::End::Data);
        EXPECT_EQ(r.message.status, 1);
        std::lock_guard<std::mutex> g(m);
        EXPECT_EQ(seen, c.expected);
    }

    // A call within the process has no peer, and no other thread sees one.
    Tuple reply;
    EXPECT_EQ(observer_->call(kObserverMethod, message_for_observer(), reply), 1);
    {
        std::lock_guard<std::mutex> g(m);
        EXPECT_EQ(seen, "");
    }
    EXPECT_STREQ(net::calling_peer(), "");
}

TEST_F(NetTest, ServerWithThePeerCheckRefusesAClientItNeverBound) {
    start_server({"--peer-check"});
    const long long start = now_ms();
    EXPECT_FALSE(bind_service(echo_name(server_port_)));
    EXPECT_LT(now_ms() - start, 2500) << "refused, not timed out";
}

TEST_F(NetTest, CallsArriveOnTheIOThreadWhileTheClientIsInsideACall) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    const int port = open_observer();
    const std::thread::id client = std::this_thread::get_id();
    std::atomic<bool> inside{false};
    std::atomic<bool> other_thread{false};
    std::atomic<bool> while_inside{false};
    Observer::set_handler([&](const Tuple&, Tuple&) {
        other_thread = std::this_thread::get_id() != client;
        while_inside = inside.load();
        return 5;
    });
    Tuple request("test.Echo.callback");
    request.set_astring("observer", AString(observer_name(port)));
    Tuple reply;
    inside = true;
    const int32_t status = server->call(request, reply);
    inside = false;
    EXPECT_EQ(status, 5);  // the observer's status, relayed by the server
    EXPECT_TRUE(other_thread.load());
    EXPECT_TRUE(while_inside.load());
}

TEST_F(NetTest, HandlersThatCloseBindOrCallReturnAndTheEndpointShutsDownCleanly) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    enum class Action { CloseOwnEndpoint, Bind, CallBoundService, CloseThenCall };
    struct Case {
        const char* what;
        Action action;
    };
    const Case cases[] = {
        {"closes its own endpoint", Action::CloseOwnEndpoint},
        {"binds", Action::Bind},
        {"calls a bound service", Action::CallBoundService},
        // As a host callback that unregisters its observer does.
        {"closes its endpoint, then calls the server", Action::CloseThenCall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = open_observer();
        const std::string own = address(port);
        std::atomic<bool> done{false};
        std::atomic<bool> ok{false};
        Observer::set_handler([&, own, c](const Tuple&, Tuple&) {
            bool good = true;
            if (c.action == Action::CloseOwnEndpoint || c.action == Action::CloseThenCall)
                good = manager_->close_endpoint(own.c_str()) && good;
            if (c.action == Action::Bind) good = !bind_service(echo_name(server_port_)).is_empty() && good;
            if (c.action == Action::CallBoundService || c.action == Action::CloseThenCall) {
                Tuple reply;
                good = call(server, "echo", Tuple("x"), reply) == 7 && good;
            }
            ok = good;
            done = true;
            return 3;
        });
        Tuple request("test.Echo.callback_later");
        request.set_astring("observer", AString(observer_name(port)));
        Tuple reply;
        ASSERT_EQ(server->call(request, reply), 0);
        ASSERT_TRUE(wait_flag(done, 10000)) << "the handler did not return";
        EXPECT_TRUE(ok.load());
        // Its reply reached the server, also when it closed the endpoint.
        EXPECT_EQ(later_status(server, 10000), 3);

        // Closed cleanly: nothing listens there any more, and it opens again.
        if (manager_->is_endpoint_open(own.c_str())) {
            EXPECT_TRUE(manager_->close_endpoint(own.c_str()));
        }
        Raw after;
        EXPECT_FALSE(after.connect(port)) << "still listening";
        EXPECT_TRUE(manager_->open_endpoint(own.c_str()));
        EXPECT_TRUE(manager_->close_endpoint(own.c_str()));
        Observer::clear_handler();
    }
}

TEST_F(NetTest, CloseEndpointClosesItsConnections) {
    manager_->serve_any_peer(true);
    install_test_service();
    const int port = free_port();
    ASSERT_TRUE(open(address(port)));
    Raw peer;
    ASSERT_TRUE(peer.connect(port));
    Tuple request("test.Echo.echo");
    ASSERT_EQ(raw_call(peer, kEchoClass, "echo", request).end, Raw::End::Data);
    ASSERT_TRUE(manager_->close_endpoint(address(port).c_str()));
    EXPECT_EQ(peer.next(3000), Raw::End::Closed);
    Raw late;
    EXPECT_FALSE(late.connect(port));
}

TEST_F(NetTest, EndpointThatCannotListenIsNotOpened) {
    asio::io_context io;
    asio::ip::tcp::acceptor taken(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0),
                                  false);  // no address reuse: the port is plainly taken
    const int taken_port = taken.local_endpoint().port();
    const int port = free_port();
    struct Case {
        const char* what;
        std::string address;
    };
    const Case cases[] = {
        {"port in use", address(taken_port)},
        {"port in use, all interfaces", address(taken_port, "0.0.0.0")},
        {"address not of this host", address(port, "192.0.2.1")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(manager_->open_endpoint(c.address.c_str())) << c.what;
        EXPECT_FALSE(manager_->is_endpoint_open(c.address.c_str())) << c.what;
    }
    // The same port on another interface of this host works.
    EXPECT_TRUE(open(address(taken_port, "127.0.0.3")));
}
