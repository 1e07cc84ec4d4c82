// Untrusted input: malformed frames sent to an endpoint, and malformed
// replies sent to a proxy.
#include <atomic>
#include <functional>
#include <thread>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include "fixture.h"
#include "../thrown_code.h"

using namespace corvane;
using namespace nettest;

namespace {

// An endpoint of this process serving the test service to raw peers.
class EndpointInput : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        install_test_service();
        // Raw peers connect from hosts this process never bound, and the endpoint would close on
        // their calls and probes without this.
        manager_->serve_any_peer(true);
        port_ = free_port();
        ASSERT_TRUE(open(address(port_)));
    }

    // A well-formed call on `peer`, answered.
    void expect_served(Raw& peer, const char* when) {
        // Needs a handler that returns status 7 and copies the request into the reply. A fatal
        // assertion here leaves only this helper; the calling test goes on, with the failure
        // recorded under `when`.
        Tuple request("test.Echo.echo");
        request.set_int("n", 1);
        const RawReply r = raw_call(peer, kEchoClass, "echo", request);
        ASSERT_EQ(r.end, Raw::End::Data) << when;
        EXPECT_EQ(r.message.kind, Kind::Reply) << when;
        EXPECT_EQ(r.message.status, 7) << when;
        EXPECT_EQ(r.message.reply, request) << when;
    }

    int port_ = 0;
};

// A length prefix with no payload behind it, most significant byte first: 258 becomes 0, 0, 1, 2.
// It lets a test announce a size near the frame limit without building that much data.
Bytes header_only(std::uint32_t n) {
    return Bytes{std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
}

}  // namespace

// Each bad frame gets its own connection, while one bystander connection lives through the whole
// loop. The bystander shows that an error stays with the connection that caused it; the late peer
// shows that the endpoint still accepts.
TEST_F(EndpointInput, MalformedFramesCloseThatConnectionOnly) {
    Bytes good_call;
    encode_call(good_call, 3, kEchoClass, "echo", all_values("client"), Tuple(), Tuple());
    const Bytes good_payload = payload_of(good_call);
    // The cut is made in the payload before it is framed again, so the fault lies in the encoded
    // values. The stall test below cuts the frame itself, which leaves the endpoint waiting for
    // more bytes.
    Bytes cut(good_payload.begin(), good_payload.begin() + static_cast<long>(good_payload.size() / 2));
    Bytes a_reply;
    encode_reply(a_reply, 3, 0, Tuple());

    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The size and nesting cases sit one past their limits, the smallest values that must be
    // refused. The count case announces 0xfffffff0 elements with none following, so a reader must
    // not trust the count. 0xc1 is the one byte MessagePack never assigns.
    const Case cases[] = {
        {"truncated payload", framed(cut)},
        {"oversize", header_only(net::kMaxFrameBytes + 1)},
        {"zero length", header_only(0)},
        {"too deep", framed(call_nested(net::kMaxNesting + 1))},
        {"bad tag", framed(call_with_field(11, [](Packer& pk) { pk.pack_int(1); }))},
        {"wrong type", framed(call_with_field(2, [](Packer& pk) { pk.pack_float(1.5f); }))},
        {"count past the end",
         framed(call_with([](Packer& pk) { pk.pack_array(2); str(pk, "c"); pk.pack_array(0xfffffff0u); }))},
        {"a reply where a request belongs", a_reply},
        {"not MessagePack", framed(Bytes{0xc1, 0xc1, 0xc1})},
    };

    // A peer connected before, and served after, every bad one.
    Raw bystander;
    ASSERT_TRUE(bystander.connect(port_));
    expect_served(bystander, "before");
    for (const Case& c : cases) {
        Raw bad;
        ASSERT_TRUE(bad.connect(port_)) << c.what;
        bad.send(c.bytes);
        // Waiting for the close before calling on the bystander makes sure the endpoint has
        // already dealt with the bad frame.
        EXPECT_EQ(bad.next(3000), Raw::End::Closed) << c.what << ": expected the endpoint to close the connection";
        expect_served(bystander, c.what);
    }
    // And a peer that connects afterwards.
    Raw late;
    ASSERT_TRUE(late.connect(port_));
    expect_served(late, "a new peer");
}

TEST_F(EndpointInput, PeerStallingMidFrameTimesOut) {
    net::Timeouts t;
    // SetUp has already opened the endpoint, so the test also relies on new time-outs reaching an
    // endpoint that is open.
    t.frame_ms = 600;
    net::set_timeouts(t);
    Bytes good_call;
    encode_call(good_call, 3, kEchoClass, "echo", Tuple("test.Echo.echo"), Tuple(), Tuple());
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Three places to stall: two of the four length bytes, a payload three bytes short, and a
    // complete length with no payload. The last uses exactly kMaxFrameBytes, which is still
    // allowed, so it must time out and not be refused at once as oversize.
    const Case cases[] = {
        {"inside the length", Bytes{0, 0}},
        {"inside the payload", Bytes(good_call.begin(), good_call.end() - 3)},
        {"a large frame announced", header_only(net::kMaxFrameBytes)},
    };
    Raw bystander;
    ASSERT_TRUE(bystander.connect(port_));
    for (const Case& c : cases) {
        Raw staller;
        ASSERT_TRUE(staller.connect(port_));
        ASSERT_TRUE(staller.send(c.bytes));
        // The clock starts after the send, so the endpoint's own 600 ms may have begun slightly
        // earlier. The lower bound of 400 leaves room for that and still catches an immediate
        // close.
        const long long start = now_ms();
        // Other peers are served while the frame is pending.
        expect_served(bystander, c.what);
        EXPECT_EQ(staller.next(5000), Raw::End::Closed) << c.what;
        const long long took = now_ms() - start;
        EXPECT_GE(took, 400) << c.what << ": closed before the frame time-out";
        // The bound is below the 5000 ms wait above, so a close that comes late, say after 4000
        // ms, is still seen as a close but fails here.
        EXPECT_LE(took, 3000) << c.what;
    }
    // A connection idle between frames is not a stalled frame.
    Raw idle;
    ASSERT_TRUE(idle.connect(port_));
    expect_served(idle, "idle, before");
    // 1200 ms is twice frame_ms. The second call uses the same connection, so it fails if the
    // time-out also runs between frames.
    sleep_ms(1200);
    expect_served(idle, "idle, after twice the frame time-out");
}

// Both calls are encoded back to back into one buffer, so the endpoint has to find the frame
// boundary itself, whatever pieces the bytes arrive in.
TEST_F(EndpointInput, FramesMaySplitAndFollowEachOther) {
    Bytes two;
    Tuple a("test.Echo.echo");
    a.set_int("n", 1);
    Tuple b("test.Echo.echo");
    b.set_int("n", 2);
    encode_call(two, 1, kEchoClass, "echo", a, Tuple(), Tuple());
    encode_call(two, 2, kEchoClass, "echo", b, Tuple(), Tuple());
    Raw peer;
    ASSERT_TRUE(peer.connect(port_));
    // One byte at a time, then both replies in order.
    for (std::uint8_t byte : two) ASSERT_TRUE(peer.send(Bytes{byte}));
    // Each call carries its own id as "n", so the reply with id 2 must hold n = 2. Replies that
    // were swapped, or paired with the wrong request, fail here.
    for (std::uint32_t id : {1u, 2u}) {
        Bytes payload;
        ASSERT_EQ(peer.read_frame(payload, 5000), Raw::End::Data);
        const Decoded d = decode_bytes(payload);
        EXPECT_EQ(d.message.id, id);
        EXPECT_EQ(d.message.reply.get_int("n", 0), static_cast<int>(id));
    }
}

// ---- replies to a proxy ---------------------------------------------------------

namespace {

// A server of one connection at a time that says yes to probes and answers
// the first call with `bad`, every later call with a good echo.
class FakeServer {
public:
    // What to send for a call with `id`; `keep` is whether the connection
    // stays open afterwards.
    using Bad = std::function<Bytes(std::uint32_t id, bool& keep)>;

    // Port 0 lets the system pick a free port, which is then read back for port(). The acceptor
    // listens from here on, so a proxy can connect before the thread reaches its first accept.
    explicit FakeServer(Bad bad)
        : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), bad_(std::move(bad)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        // The flag must be set before the join, because serve() loops until it sees it. The join
        // must finish before the members go, since the thread uses the acceptor, the callback and
        // the counters.
        stop_ = true;
        thread_.join();
    }
    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }

private:
    // Blocking steps with a deadline, on a non-blocking socket.
    template <class Op>
    bool until(Op op) {
        // The 10 seconds apply to one step, not to a whole connection. They keep the thread from
        // waiting forever when a test fails and no more bytes or connections come.
        const long long end = now_ms() + 10000;
        while (!stop_ && now_ms() < end) {
            asio::error_code ec;
            if (op(ec)) return true;
            if (ec != asio::error::would_block && ec != asio::error::try_again) return false;
            sleep_ms(2);
        }
        return false;
    }

    bool read_exact(asio::ip::tcp::socket& s, std::uint8_t* p, std::size_t n) {
        std::size_t got = 0;
        return until([&](asio::error_code& ec) {
            got += s.read_some(asio::buffer(p + got, n - got), ec);
            return !ec && got == n;
        });
    }

    bool read_message(asio::ip::tcp::socket& s, Message& m) {
        std::uint8_t h[kHeaderBytes];
        std::uint32_t n = 0;
        if (!read_exact(s, h, sizeof h) || frame_length(h, n) != Error::None) return false;
        Bytes payload(n);
        if (!read_exact(s, payload.data(), n)) return false;
        const Decoded d = decode_bytes(payload);
        // The message is copied out even when decoding failed, so callers may use it only when the
        // result is true.
        m = d.message;
        return d.error == Error::None;
    }

    void serve() {
        acceptor_.non_blocking(true);
        // Kept outside the connection loop: the bad answer is spent once per server, so a proxy
        // that reconnects gets good echoes.
        bool first_call = true;
        while (!stop_) {
            // A new socket for each connection. Leaving the loop body destroys it, and that is
            // what closes the connection when `keep` is false.
            asio::ip::tcp::socket s(io_);
            if (!until([&](asio::error_code& ec) {
                    acceptor_.accept(s, ec);
                    return !ec;
                }))
                return;
            ++accepted_;
            s.non_blocking(false);
            asio::error_code ec;
            s.set_option(asio::ip::tcp::no_delay(true), ec);
            s.non_blocking(true);
            Message m;
            // The next accept comes only after this loop ends, so a reconnecting proxy is served
            // once its old connection is closed or given up.
            while (!stop_ && read_message(s, m)) {
                Bytes out;
                bool keep = true;
                // Probes do not use up the bad answer. Binding therefore succeeds, and the fault
                // meets the first real call.
                if (m.kind == Kind::Probe) {
                    encode_reply(out, m.id, 0, Tuple());
                } else if (first_call) {
                    first_call = false;
                    out = bad_(m.id, keep);
                } else {
                    encode_reply(out, m.id, 7, m.request);
                }
                // Blocking mode for the write, since asio::write on a non-blocking socket can stop
                // with would_block before all bytes are out. An empty buffer sends nothing, which
                // is how a case stays silent.
                s.non_blocking(false);
                asio::write(s, asio::buffer(out), ec);
                s.non_blocking(true);
                if (!keep) break;
            }
        }
    }

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    Bad bad_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Raised on the server thread and read by the test thread, hence atomic.
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// ---- reply faults asked for by a handler ------------------------------------

// "test.Echo.reply_fault": asks for the fault in the request's "fault" and
// answers status 5 with the request as the reply.
class AskFault : public Service::CallMethod {
public:
    AskFault() : CallMethod(kEchoClass, "test.Echo.reply_fault") {}
    int32_t invoke(AutoRef<Service>, const Tuple& request, Tuple& reply) override {
        // The fault is only requested here. The handler still fills the reply and returns 5, so
        // the fault changes how the answer is delivered, not what the handler does. A request
        // without "fault" counts as value 0.
        net::set_reply_fault(static_cast<net::ReplyFault>(request.get_int("fault", 0)));
        reply = request;
        return 5;
    }
};
// Nothing refers to this object by name; calls reach it through the class and method name given to
// its base.
AskFault g_ask_fault;

// Calls test.Echo.reply_fault on `peer`; how its answer ended.
Raw::End ask_reply_fault(Raw& peer, net::ReplyFault fault, Bytes& payload) {
    Tuple request("test.Echo.reply_fault");
    request.set_int("fault", static_cast<int32_t>(fault));
    Bytes frame;
    encode_call(frame, 9, kEchoClass, "echo", request, Tuple(), Tuple());
    // A failed send is reported as Closed, the same result as a dropped connection. `payload` is
    // meaningful only when the result is Data.
    if (!peer.send(frame)) return Raw::End::Closed;
    return peer.read_frame(payload, 5000);
}

TEST_F(EndpointInput, AReplyFaultAskedByTheHandlerReachesThePeerForThatCallOnly) {
    // `end` and `decodes` are separate because a malformed reply still arrives as a whole frame:
    // reading gives Data, and only decoding its payload fails.
    struct Case {
        net::ReplyFault fault;
        Raw::End end;
        bool decodes;
    };
    const Case cases[] = {
        {net::ReplyFault::None, Raw::End::Data, true},
        {net::ReplyFault::Drop, Raw::End::Closed, false},
        {net::ReplyFault::Malformed, Raw::End::Data, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        Raw peer;
        ASSERT_TRUE(peer.connect(port_));
        Bytes payload;
        ASSERT_EQ(ask_reply_fault(peer, c.fault, payload), c.end);
        if (c.end == Raw::End::Data) {
            const Decoded d = decode_bytes(payload);
            EXPECT_EQ(d.error == Error::None, c.decodes);
            if (c.decodes) {
                EXPECT_EQ(d.message.kind, Kind::Reply);
                EXPECT_EQ(d.message.status, 5);
            }
        }
        // The fault was for that call only.
        Raw next;
        // A new connection is needed because Drop has closed the first one.
        ASSERT_TRUE(next.connect(port_));
        ASSERT_EQ(ask_reply_fault(next, net::ReplyFault::None, payload), Raw::End::Data);
        const Decoded d = decode_bytes(payload);
        ASSERT_EQ(d.error, Error::None);
        EXPECT_EQ(d.message.status, 5);
    }
}

}  // namespace

// Each case binds, makes a call that must raise the expected code, then calls again through the
// same proxy. The accept count tells the outcomes apart: 2 means the proxy gave up the connection
// and made another, 1 means it kept the first.
TEST_F(NetTest, MalformedRepliesFailTheCallAndTheNextReconnects) {
    net::Timeouts t;
    // Short, because the two silent cases wait it out in full, yet well under the fake server's
    // 10-second step limit.
    t.call_ms = 700;
    net::set_timeouts(t);
    struct Case {
        const char* what;
        FakeServer::Bad bad;
        int32_t raised;
        int connections;  // accepted by the fake server, bind included
    };
    // In the first case 0x92 opens an array of two elements but only one, 0x02, follows. The next
    // two each break one thing: a valid reply with id + 1, then the right id on a probe.
    const Case cases[] = {
        {"garbage payload", [](std::uint32_t, bool&) { return framed(Bytes{0x92, 0x02}); }, error::MalformedMessage, 2},
        {"another call's id",
         [](std::uint32_t id, bool&) {
             Bytes b;
             encode_reply(b, id + 1, 0, Tuple());
             return b;
         },
         error::MalformedMessage, 2},
        {"a request instead of a reply",
         [](std::uint32_t id, bool&) {
             Bytes b;
             encode_probe(b, id, "a", "b");
             return b;
         },
         error::MalformedMessage, 2},
        {"oversize length", [](std::uint32_t, bool&) { return header_only(net::kMaxFrameBytes + 1); },
         error::MalformedMessage, 2},
        {"closed without a reply",
         [](std::uint32_t, bool& keep) {
             keep = false;
             return Bytes();
         },
         error::ConnectionLost, 2},
        {"half a reply, then silence",
         [](std::uint32_t id, bool&) {
             Bytes b;
             encode_reply(b, id, 0, all_values("server"));
             // `keep` stays true, so the rest never comes and no close is seen either; only the
             // call time-out can end the wait.
             b.resize(b.size() / 2);
             return b;
         },
         error::Timeout, 2},
        {"no reply", [](std::uint32_t, bool&) { return Bytes(); }, error::Timeout, 2},
        // A raised code is an answer: the connection stays.
        {"raised",
         [](std::uint32_t id, bool&) {
             Bytes b;
             encode_raised(b, id, -77);
             return b;
         },
         -77, 1},
    };
    for (const Case& c : cases) {
        // A fresh server per case, so the bad answer is unspent and the accept count starts at 0.
        FakeServer fake(c.bad);
        AutoRef<Service> proxy = bind_service(echo_name(fake.port()));
        ASSERT_TRUE(proxy) << c.what;
        Tuple reply;
        int raised = thrown_code([&] { proxy->call(Tuple("test.Echo.echo"), reply); });
        EXPECT_EQ(raised, c.raised) << c.what;
        Tuple echo("test.Echo.echo");
        echo.set_int("n", 5);
        // Starts at 0 so that a call that raises also fails the check for 7, and the loop goes on
        // to the remaining cases.
        int32_t status = 0;
        try {
            status = proxy->call(echo, reply);
        } catch (int code) {
            ADD_FAILURE() << c.what << ": the call after the failure raised " << code;
        }
        EXPECT_EQ(status, 7) << c.what;
        EXPECT_EQ(reply, echo) << c.what;
        EXPECT_EQ(fake.accepted(), c.connections) << c.what;
    }
}
