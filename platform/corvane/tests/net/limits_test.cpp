// The limits an endpoint holds its peers to: connections per endpoint, the
// idle time-out and the bytes in flight. Each peer over a limit is closed
// with one log line, while a well-behaved peer is served throughout.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "fixture.h"

using namespace corvane;
using namespace nettest;

namespace {

std::mutex g_lines_m;
std::vector<std::string> g_lines;

void keep_line(const char* line) {
    std::lock_guard<std::mutex> g(g_lines_m);
    g_lines.emplace_back(line);
}

std::string all_lines() {
    std::lock_guard<std::mutex> g(g_lines_m);
    std::string out;
    for (const std::string& l : g_lines) out += l + "\n";
    return out;
}

std::vector<std::string> lines_with(const std::string& part) {
    std::lock_guard<std::mutex> g(g_lines_m);
    std::vector<std::string> out;
    for (const std::string& l : g_lines)
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

Bytes header_only(std::uint32_t n) {
    return Bytes{std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
}

class EndpointLimits : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        install_test_service();
        manager_->serve_any_peer(true);
        {
            std::lock_guard<std::mutex> g(g_lines_m);
            g_lines.clear();
        }
        net::set_log_sink(keep_line);
        port_ = free_port();
        ASSERT_TRUE(open(address(port_)));
    }
    void TearDown() override {
        NetTest::TearDown();
        net::set_limits(net::Limits());
        net::set_log_sink(nullptr);
    }

    void expect_served(Raw& peer, const char* when) {
        Tuple request("test.Echo.echo");
        request.set_int("n", 1);
        const RawReply r = raw_call(peer, kEchoClass, "echo", request);
        ASSERT_EQ(r.end, Raw::End::Data) << when;
        EXPECT_EQ(r.message.status, 7) << when;
    }

    int port_ = 0;
};

}  // namespace

TEST_F(EndpointLimits, AnIdleConnectionIsClosedAfterTheIdleTimeOutWithOneLine) {
    net::Limits l;
    l.idle_ms = 300;
    net::set_limits(l);
    Raw idle, busy;
    ASSERT_TRUE(idle.connect(port_));
    ASSERT_TRUE(busy.connect(port_));
    const long long start = now_ms();
    // A peer that keeps calling is never idle for the whole time-out.
    for (int i = 0; i < 8; ++i) {
        expect_served(busy, "calling every 100 ms");
        sleep_ms(100);
    }
    EXPECT_EQ(idle.next(3000), Raw::End::Closed);
    EXPECT_GE(now_ms() - start, 250);
    expect_served(busy, "after the idle one was closed");
    EXPECT_EQ(lines_with("closed: idle").size(), 1u);
}

TEST_F(EndpointLimits, AtTheConnectionLimitTheConnectionQuietLongestMakesRoom) {
    net::Limits l;
    l.connections = 4;
    net::set_limits(l);
    std::vector<std::unique_ptr<Raw>> flood;
    for (int i = 0; i < 4; ++i) {
        flood.push_back(std::make_unique<Raw>());
        ASSERT_TRUE(flood.back()->connect(port_));
        sleep_ms(20);  // accepted in this order
    }
    // A fifth peer is served; the first of the flood made room for it.
    Raw newcomer;
    ASSERT_TRUE(newcomer.connect(port_));
    expect_served(newcomer, "the fifth connection");
    EXPECT_EQ(flood[0]->next(2000), Raw::End::Closed);
    EXPECT_EQ(flood[1]->next(200), Raw::End::Timeout);
    EXPECT_EQ(lines_with("quiet longest").size(), 1u);
    // A flood far over the limit leaves a bound service usable: its proxy
    // replaces a connection that was closed under it.
    AutoRef<Service> proxy = bind_retry(echo_name(port_), 3000);
    ASSERT_FALSE(proxy.is_empty());
    for (int i = 0; i < 20; ++i) {
        flood.push_back(std::make_unique<Raw>());
        ASSERT_TRUE(flood.back()->connect(port_));
    }
    sleep_ms(100);
    Tuple request("test.Echo.echo"), reply;
    request.set_int("n", 2);
    EXPECT_EQ(call(proxy, "echo", request, reply), 7);
}

// A peer that has had calls answered outlasts a flood of idle connections,
// however long it has been quiet: the flood makes room among itself.
TEST_F(EndpointLimits, AFloodOfIdleConnectionsMakesRoomAmongItselfNotAtACallingPeer) {
    net::Limits l;
    l.connections = 4;
    net::set_limits(l);
    Raw caller;
    ASSERT_TRUE(caller.connect(port_));
    expect_served(caller, "before the flood");
    sleep_ms(20);  // quiet longer than any of the flood
    std::vector<std::unique_ptr<Raw>> flood;
    for (int i = 0; i < 8; ++i) {
        flood.push_back(std::make_unique<Raw>());
        ASSERT_TRUE(flood.back()->connect(port_));
        sleep_ms(20);  // accepted in this order
    }
    expect_served(caller, "after the flood");
    EXPECT_EQ(flood[0]->next(2000), Raw::End::Closed);
    EXPECT_EQ(flood[7]->next(200), Raw::End::Timeout);
    EXPECT_EQ(lines_with("quiet longest").size(), 5u);
}

TEST_F(EndpointLimits, AFrameThatWouldPassTheBytesInFlightClosesItsConnectionOnly) {
    net::Limits l;
    l.bytes_in_flight = 6u * 1024u * 1024u;
    net::set_limits(l);
    Raw bystander;
    ASSERT_TRUE(bystander.connect(port_));
    // Each peer announces a whole frame and sends 1.5 MiB of it, for which
    // its buffer holds 2.5 MiB (a step past what arrived): the third passes
    // 6 MiB.
    const Bytes part(1536u * 1024u, 0x90);
    std::vector<std::unique_ptr<Raw>> senders;
    for (int i = 0; i < 3; ++i) {
        senders.push_back(std::make_unique<Raw>());
        ASSERT_TRUE(senders.back()->connect(port_));
        ASSERT_TRUE(senders.back()->send(header_only(net::kMaxFrameBytes)));
        // The third may be closed while it still sends (Windows then
        // fails its send).
        const bool sent = senders.back()->send(part);
        if (i < 2) {
            ASSERT_TRUE(sent) << "sender " << i << "; the log: " << all_lines();
        }
        sleep_ms(100);
    }
    EXPECT_EQ(senders[2]->next(2000), Raw::End::Closed);
    EXPECT_EQ(senders[0]->next(100), Raw::End::Timeout);
    expect_served(bystander, "while two frames are half sent");
    EXPECT_EQ(lines_with("bytes in flight").size(), 1u);
    // Closing the holders gives their bytes back: a new frame of the same
    // size is taken again.
    senders[0]->close();
    senders[1]->close();
    sleep_ms(100);
    Raw again;
    ASSERT_TRUE(again.connect(port_));
    ASSERT_TRUE(again.send(header_only(net::kMaxFrameBytes)));
    ASSERT_TRUE(again.send(part));
    EXPECT_EQ(again.next(500), Raw::End::Timeout);
    EXPECT_EQ(lines_with("bytes in flight").size(), 1u);
}

// Eighty connections over a limit of one: 79 lines unlimited. The log
// writes at most twenty a second, its second starting at a line a second
// or more after the last one began; an earlier test's lines may have begun
// one just before the flood, so a flood within one second may see two,
// and a loaded machine (Wine especially) may spread it over more. A line
// after a quiet second tells how many were left out.
TEST_F(EndpointLimits, LinesOverTwentyASecondAreCountedNotWritten) {
    net::Limits l;
    l.connections = 1;
    net::set_limits(l);
    constexpr std::size_t kFlood = 80;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Raw>> flood;
    for (std::size_t i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<Raw>());
        ASSERT_TRUE(flood.back()->connect(port_));
    }
    sleep_ms(300);
    const auto seconds_started =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count() + 1;
    const std::size_t written = lines_with("quiet longest").size();
    EXPECT_LE(written, 20u * (static_cast<std::size_t>(seconds_started) + 1u));
    EXPECT_GE(written, 1u);
    sleep_ms(1000);
    Raw last;
    ASSERT_TRUE(last.connect(port_));
    sleep_ms(200);
    if (written < kFlood - 1) {
        EXPECT_FALSE(lines_with("left out").empty()) << written << " lines written";
    }
}
