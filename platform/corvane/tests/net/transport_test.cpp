// Calls between two processes on loopback: values both ways, bind and call
// failures, reconnection, and what a remote handler raises.
#include <algorithm>
#include <thread>

#include "fixture.h"
#include "../thrown_code.h"

using namespace corvane;
using namespace nettest;

namespace {

// The all-values tuple as a call names it: the method as its class.
Tuple as_called(Tuple t, const char* method) {
    t.set_class_name(Symbol(method));
    return t;
}

// `n` counts, each unlike its neighbours, and unlike those of another seed.
std::vector<int> counts_pattern(std::size_t n, int seed) {
    std::vector<int> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<int>(i * 2654435761u) ^ seed;
    return v;
}

}  // namespace

TEST_F(NetTest, EveryValueTypeTravelsBothWaysOverBothConnections) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->is_proxy());
    EXPECT_EQ(server->class_name(), "test.Echo");
    EXPECT_EQ(server->name(), "echo");

    // Client to server: the server compares what it received with its own
    // copy and answers with the server's values.
    Tuple reply;
    EXPECT_EQ(call(server, "check", all_values("client"), reply), 1) << "the server received something else";
    EXPECT_EQ(reply, all_values("server")) << reply.to_string().substr(0, 2000);

    // The request comes back whole, class name (the method's) included.
    EXPECT_EQ(call(server, "echo", all_values("client"), reply), 7);
    EXPECT_EQ(reply, as_called(all_values("client"), "test.Echo.echo"));

    // Server to client, over the connection the server opens to this
    // process's endpoint.
    const int port = open_observer();
    std::atomic<bool> seen_ok{false};
    Observer::set_handler([&](const Tuple& req, Tuple& rep) {
        seen_ok = req == as_called(all_values("server"), kObserverMethod);
        rep = all_values("client");
        return 1;
    });
    Tuple request("test.Echo.callback");
    request.set_astring("observer", AString(observer_name(port)));
    EXPECT_EQ(server->call(request, reply), 1);
    EXPECT_TRUE(seen_ok.load());
    EXPECT_EQ(reply, all_values("client"));
}

// A peer answering with names never seen before, call after call: what the
// names received add to the interned table stays within its bound, and
// every answer still reads back whole.
TEST_F(NetTest, ManyCallsWithNewNamesLeaveTheInternedTableBounded) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    auto call_with_new_names = [&](int call) {
        // Made as received names, so that this side interns them no more
        // than its decoder would.
        Tuple request("test.Echo.echo");
        for (int i = 0; i < 10; ++i) {
            const std::string name = "net.new." + std::to_string(call) + "." + std::to_string(i);
            request.set_int(Symbol::received(name.data(), name.size()), i);
        }
        Tuple reply;
        return server->call(request, reply) == 7 && reply == request;
    };
    int wrong = call_with_new_names(-1) ? 0 : 1;  // what the call itself interns (its class name)
    const std::size_t before = detail::interned_count();
    for (int call = 0; call < 600; ++call) wrong += call_with_new_names(call) ? 0 : 1;
    EXPECT_EQ(wrong, 0);
    const std::size_t after = detail::interned_count();
    EXPECT_LE(after, before + detail::kMaxNamesFromWire);
    for (int call = 600; call < 700; ++call) wrong += call_with_new_names(call) ? 0 : 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(detail::interned_count(), after);
}

TEST_F(NetTest, ReplyTupleStartsAsTheCallersAndIsReplaced) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    Tuple reply("test.Before");
    reply.set_int("old", 1);
    Tuple request("test.Echo.echo");
    request.set_int("new", 2);
    EXPECT_EQ(server->call(request, reply), 7);
    EXPECT_EQ(reply, request);  // the handler assigned the request to it
    EXPECT_FALSE(reply.has("old"));
}

TEST_F(NetTest, BindFailsWithinTheBound) {
    net::Timeouts t;
    t.bind_ms = 1000;
    net::set_timeouts(t);
    start_server();

    // A port that accepts connections but never answers.
    asio::io_context io;
    asio::ip::tcp::acceptor silent(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const int silent_port = silent.local_endpoint().port();

    struct Case {
        const char* what;
        std::string name;
        bool bound;
        long long min_ms, max_ms;
    };
    const Case cases[] = {
        {"nothing listens", echo_name(free_port()), false, 0, 1500},
        {"listens and never answers", echo_name(silent_port), false, 800, 2500},
        {"no such service", std::string(kEchoClass) + ":nobody@" + address(server_port_), false, 0, 1500},
        {"no such class", std::string("test.Other:echo@") + address(server_port_), false, 0, 1500},
        {"the service", echo_name(server_port_), true, 0, 1500},
        {"by name", echo_name(server_port_, "localhost"), true, 0, 2500},
    };
    for (const Case& c : cases) {
        const long long start = now_ms();
        AutoRef<Service> s = bind_service(c.name);
        const long long took = now_ms() - start;
        EXPECT_EQ(!s.is_empty(), c.bound) << c.what;
        EXPECT_GE(took, c.min_ms) << c.what;
        EXPECT_LE(took, c.max_ms) << c.what;
    }
}

TEST_F(NetTest, ServerKilledMidCallFailsThenTheRestartedServerAnswers) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    Tuple reply;
    ASSERT_EQ(call(server, "echo", Tuple("x"), reply), 7);

    std::thread killer([this] {
        sleep_ms(300);
        server_->kill();
    });
    Tuple sleep("test.Echo.sleep");
    sleep.set_int("ms", 8000);
    const long long start = now_ms();
    int raised = thrown_code([&] { server->call(sleep, reply); });
    killer.join();
    EXPECT_EQ(raised, error::ConnectionLost);
    EXPECT_LT(now_ms() - start, 4000);

    // While it is down the call fails at once: one reconnection, refused.
    raised = thrown_code([&] { server->call(Tuple("test.Echo.echo"), reply); });
    EXPECT_EQ(raised, error::ConnectionLost);

    start_server({}, server_port_);
    Tuple echo("test.Echo.echo");
    echo.set_int("after", 1);
    EXPECT_EQ(server->call(echo, reply), 7);
    EXPECT_EQ(reply, echo);
}

TEST_F(NetTest, ServerRestartedBetweenCallsIsReachedByTheNextCall) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    Tuple reply;
    ASSERT_EQ(call(server, "echo", Tuple("x"), reply), 7);
    server_->kill();
    start_server({}, server_port_);
    // The stale connection is noticed before anything is sent.
    EXPECT_EQ(call(server, "echo", Tuple("x"), reply), 7);
}

namespace {

// A call that sleeps on the server for longer than any timeout here: what
// it raised and how long it took, in ms.
struct TimedCall {
    int raised;
    long long took;
};
TimedCall sleeping_call(AutoRef<Service>& server) {
    Tuple sleep("test.Echo.sleep");
    sleep.set_int("ms", 3000);
    Tuple reply;
    const long long start = now_ms();
    const int raised = thrown_code([&] { server->call(sleep, reply); });
    return {raised, now_ms() - start};
}

// A call of three seconds' sleep given `call_ms`: it times out after about
// that long, and before `at_most` ms (`why` says what a later end means).
void expect_times_out(AutoRef<Service>& server, int call_ms, long long at_most, const char* why) {
    net::Timeouts t;
    t.call_ms = call_ms;
    net::set_timeouts(t);
    const TimedCall timed = sleeping_call(server);
    EXPECT_EQ(timed.raised, error::Timeout);
    EXPECT_GE(timed.took, call_ms - 50);
    EXPECT_LT(timed.took, at_most) << why;
}

}  // namespace

TEST_F(NetTest, CallTimesOutAndTheNextCallReconnects) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    expect_times_out(server, 500, 2500, "waited for the reply instead of timing out");

    // The server is still asleep in that call: give the next one time.
    net::set_timeouts(net::Timeouts());
    Tuple stats;
    ASSERT_EQ(call(server, "stats", Tuple(), stats), 0);
    // The abandoned call and this one were both delivered.
    EXPECT_EQ(stats.get_int("delivered", 0), 2);
}

// Arrays large enough to be written from where they lie, in frames longer
// than a socket takes at once and in more pieces than one write takes:
// both ways, every element arrives in its place.
TEST_F(NetTest, LargeArraysWrittenFromWhereTheyLieArriveWhole) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    struct Case {
        const char* what;
        std::size_t arrays, ints;
    };
    const Case cases[] = {
        {"at the size from which arrays are referenced", 1, 1024},
        {"just under it: copied", 1, 1023},
        {"longer than a socket takes at once", 2, std::size_t{1} << 20},
        {"more pieces than one write takes", 100, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tuple request("test.Echo.echo");
        for (std::size_t k = 0; k < c.arrays; ++k) {
            request.set_array_int(Symbol("a" + std::to_string(k)), Array<int>(counts_pattern(c.ints, static_cast<int>(k))));
            request.set_astring(Symbol("s" + std::to_string(k)), "between");
        }
        request.set_int("last", 5);
        Tuple reply;
        ASSERT_EQ(server->call(request, reply), 7);
        EXPECT_TRUE(reply == request);
    }
}

// A connection kept from a call with more time: the next call, given less,
// still ends when its own time is up.
TEST_F(NetTest, ACallGivenLessTimeThanTheOneBeforeTimesOutOnTime) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    net::Timeouts t;
    t.call_ms = 1500;
    net::set_timeouts(t);
    Tuple reply;
    ASSERT_EQ(call(server, "echo", Tuple("x"), reply), 7);  // the echo's status
    expect_times_out(server, 300, 1000, "waited as long as the call before was given");
    net::set_timeouts(net::Timeouts());
}

TEST_F(NetTest, RemoteOutcomes) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);

    Tuple raise_code("test.Echo.raise");
    raise_code.set_int("code", -4321);
    Tuple huge("test.Echo.echo");
    huge.set_astring("s", AString(std::string(net::kMaxFrameBytes, 'x')));
    struct Case {
        const char* what;
        Tuple request;
        bool raises;
        int32_t code;  // the status, or the int raised
    };
    const Case cases[] = {
        {"a status", Tuple("test.Echo.echo"), false, 7},
        {"no call method", Tuple("test.Echo.missing"), false, error::NoSuchMethod},
        {"the handler raises", raise_code, true, -4321},
        {"the handler throws something else", Tuple("test.Echo.throw"), true, error::RemoteFailure},
        {"a request over the frame limit", huge, true, error::MessageTooLarge},
    };
    for (const Case& c : cases) {
        Tuple reply;
        bool raised = false;
        int32_t got = 0;
        try {
            got = server->call(c.request, reply);
        } catch (int code) {
            raised = true;
            got = code;
        }
        EXPECT_EQ(raised, c.raises) << c.what;
        EXPECT_EQ(got, c.code) << c.what;
        // None of these breaks the connection.
        Tuple echo;
        EXPECT_EQ(call(server, "echo", Tuple("x"), echo), 7) << "after " << c.what;
    }

    // A service withdrawn after the bind.
    Tuple reply;
    ASSERT_EQ(call(server, "withdraw", Tuple(), reply), 0);
    EXPECT_EQ(call(server, "echo", Tuple(), reply), error::NoSuchService);
    EXPECT_FALSE(bind_service(echo_name(server_port_)));
}

TEST_F(NetTest, FaultsCountOncePerCallAndNotForTheTransportsOwnWork) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    const Tuple values = all_values("client");
    const Tuple request = as_called(values, "test.Echo.check");
    Tuple reply;

    fault::reset();
    server->call(request, reply);
    server->call(request, reply, Tuple());
    server->call("test.Echo.check", values, reply);
    server->call("test.Echo.check", values, reply, Tuple());
    EXPECT_EQ(fault::count(fault::Op::Call), 4u);
    // Encoding and decoding read and write every field, and count none.
    EXPECT_EQ(fault::count(fault::Op::Read, "int_min"), 0u);
    EXPECT_EQ(fault::count(fault::Op::Write, "int_min"), 0u);

    // An armed read of a field the transport encodes is left for the caller.
    fault::arm(fault::Op::Read, 1, "int_min");
    EXPECT_EQ(server->call(request, reply), 1);
    EXPECT_EQ(fault::pending(), 1u);
    fault::reset();

    // A call that fails at its fault point sends nothing.
    Tuple before;
    ASSERT_EQ(call(server, "stats", Tuple(), before), 0);
    fault::arm(fault::Op::Call, 1);
    int raised = thrown_code([&] { server->call(request, reply, Tuple()); });
    EXPECT_EQ(raised, error::InjectedFault);
    Tuple after;
    ASSERT_EQ(call(server, "stats", Tuple(), after), 0);
    EXPECT_EQ(after.get_int("delivered", 0), before.get_int("delivered", 0) + 1);  // the stats call only
}

TEST_F(NetTest, ProxyCanBePointedElsewhere) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    const int first = server_port_;
    std::unique_ptr<Child> first_server = std::move(server_);
    start_server();
    ASSERT_NE(server_port_, first);

    struct Case {
        const char* what;
        std::string name, addr;
        int32_t want;
    };
    const Case cases[] = {
        {"another class", "test.Other:echo", address(server_port_), error::NoSuchService},
        {"no service name", "test.Echo:", address(server_port_), error::NoSuchService},
        {"a malformed address", "test.Echo:echo", "TCPIP:127.0.0.1", error::NotConnected},
        {"nothing there", "test.Echo:echo", address(free_port()), error::ConnectionLost},
        {"no such service there", "test.Echo:nobody", address(server_port_), error::NoSuchService},
        {"the second server", "test.Echo:echo", address(server_port_), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(server->connect(c.name.c_str(), c.addr.c_str()), c.want) << c.what;

    // Calls now reach the second server only.
    first_server->kill();
    Tuple reply;
    EXPECT_EQ(call(server, "echo", Tuple("x"), reply), 7);
}

// A handler that writes replies of changing shapes, field by field, call
// after call on one connection: the endpoint's reply tuple, whose storage
// the writes reuse, carries each whole and nothing of the one before; and
// the caller's reply before the call reaches the handler as it was sent.
TEST_F(NetTest, RepliesOfChangingShapesOnOneConnectionArriveWhole) {
    const int port = open_observer();
    AutoRef<Service> self = bind_service(observer_name(port));
    ASSERT_TRUE(self);
    Tuple element("test.Element");
    element.set_int("id", 4);
    element.set_astring("name", AString(std::string(48, 'e').c_str()));
    Tuple large("test.Large");
    large.set_array_int("counts", Array<int>(std::vector<int>(2000, 3)));
    large.set_tuple("part", all_values("part"));
    large.set_list_tuple("list", List<Tuple>{element, element, element});
    large.set_astring("text", AString(std::string(300, 't').c_str()));
    Tuple small("test.Small");
    small.set_astring("text", "short");
    small.set_list_tuple("list", List<Tuple>{element});
    Tuple retyped("test.Large");
    retyped.set_int("counts", 1);
    retyped.set_astring("part", "no longer a tuple");
    const Tuple shapes[] = {large, large, small, Tuple(), large, retyped, all_values("x"), large};
    std::size_t at = 0;
    Tuple seen_before;
    Observer::set_handler([&](const Tuple&, Tuple& rep) {
        seen_before = rep;
        const Tuple& shape = shapes[at];
        rep.set_class_name(shape.class_name());
        for (std::size_t k = 0; k < shape.field_count(); ++k) {
            const Symbol& name = shape.field_name(k);
            const Tuple* sub = nullptr;
            const List<Tuple>* list = nullptr;
            Array<int> counts;
            AString text;
            switch (shape.field_type(k)) {
                case Type::Tuple: shape.get_tuple(name, sub); rep.set_tuple(name, *sub); break;
                case Type::TupleList: shape.get_list_tuple(name, list); rep.set_list_tuple(name, *list); break;
                case Type::IntArray: shape.get_array_int(name, counts); rep.set_array_int(name, counts); break;
                case Type::String: shape.get_astring(name, text); rep.set_astring(name, text); break;
                default: {
                    Tuple one(shape);  // any other type: the field as it is
                    for (std::size_t j = 0; j < shape.field_count(); ++j)
                        if (j != k) one.remove(shape.field_name(j));
                    rep.splice(one);
                }
            }
        }
        return 1;
    });
    for (at = 0; at < sizeof shapes / sizeof shapes[0]; ++at) {
        SCOPED_TRACE(at);
        Tuple request(kObserverMethod);
        Tuple reply;
        if (at == 3) reply.set_int("sent_before", 9);  // the caller's reply before the call
        ASSERT_EQ(self->call(request, reply), 1);
        Tuple expected(shapes[at]);
        if (at == 3) {
            expected = Tuple();
            expected.set_int("sent_before", 9);  // written over nothing: the handler added none
        }
        EXPECT_EQ(reply, expected) << reply.to_string().substr(0, 2000);
        Tuple before_expected;
        if (at == 3) before_expected.set_int("sent_before", 9);
        EXPECT_EQ(seen_before, before_expected) << seen_before.to_string();
    }
    Observer::clear_handler();
}

// The large arrays of a frame are read where they arrived: an answer's in
// the proxy's buffer, a call's in the endpoint's. Answers and calls kept
// from many frames before (more than the buffers a proxy reads into, laid
// out a little differently, with ids past their one-byte form) still hold
// what they came with, and an answer laid out like the one before is read
// in place.
TEST_F(NetTest, ArraysKeptFromEarlierFramesHoldWhatTheyCameWith) {
    start_server();
    AutoRef<Service> server = bind_server();
    ASSERT_TRUE(server);
    const auto counts_of = [](int k) { return counts_pattern(2048, k); };
    const auto counts_in = [](const Tuple& t) {
        Array<int> got;
        t.get_array_int("counts", got);
        return std::vector<int>(got.begin(), got.end());
    };
    const auto call = [&](int k, int back, Tuple& reply) {
        Tuple request("test.Echo.keep");  // answered with the request sent `back` calls before
        request.set_astring("pad", AString(std::string(k % 3, 'p').c_str()));
        request.set_array_int("counts", Array<int>(counts_of(k)));
        request.set_int("back", back);
        return server->call(request, reply);
    };
    constexpr int kCalls = 300;
    std::vector<Tuple> replies(kCalls);
    std::vector<int> sent(kCalls);  // which request each answer is
    for (int k = 0; k < kCalls; ++k) {
        const int back = std::min(k, k % 7);
        ASSERT_EQ(call(k, back, replies[k]), 0) << k;
        sent[k] = k - back;
    }
    for (int k = 0; k < kCalls; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(counts_in(replies[k]), counts_of(sent[k]));
    }
    // Calls alike: from the second on, each answer is read in place.
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        Tuple reply;
        ASSERT_EQ(call(kCalls, 0, reply), 0);
        EXPECT_EQ(counts_in(reply), counts_of(kCalls));
        Array<int> got;
        ASSERT_TRUE(reply.get_array_int("counts", got));
        if (k > 0) {
            EXPECT_TRUE(got.refers_to_frame());
        }
    }
}

// Calls sent back to back, in one write, to a handler that keeps each
// request: the bytes of the calls after the first are carried over into
// the endpoint's next buffer, and each kept request still reads as sent
// when a later call asks for it back.
TEST_F(NetTest, CallsSentTogetherToAHandlerThatKeepsThemArriveWhole) {
    start_server();
    Raw peer;
    ASSERT_TRUE(peer.connect(server_port_));
    const auto counts_of = [](int k) { return counts_pattern(1500 + 100 * static_cast<std::size_t>(k), k); };
    // Call `id`, padded so that its counts lie aligned at the start of a
    // buffer: the endpoint then reads them in place, and the kept request
    // holds on to its buffer.
    const auto call_frame = [&](std::uint32_t id, int k, int back) {
        for (std::size_t pad = 0;; ++pad) {
            Tuple request("test.Echo.keep");  // answered with the request sent `back` calls before
            request.set_astring("pad", AString(std::string(pad, 'p').c_str()));
            request.set_array_int("counts", Array<int>(counts_of(k)));
            request.set_int("back", back);
            Bytes frame;
            EXPECT_EQ(encode_call(frame, id, kEchoClass, "echo", request, Tuple(), Tuple()), 0);
            const FrameBytes probe{std::vector<std::uint8_t>(frame)};
            Decoded d;
            decode(probe.get()->data() + kHeaderBytes, frame.size() - kHeaderBytes, d, probe);
            if (d.referred || pad == alignof(int)) {
                EXPECT_TRUE(d.referred);
                return frame;
            }
        }
    };
    constexpr int kTogether = 4;
    Bytes frames;
    for (int k = 0; k < kTogether; ++k) {
        const Bytes frame = call_frame(80 + k, k, 0);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    const Bytes last = call_frame(90, kTogether, kTogether);
    frames.insert(frames.end(), last.begin(), last.end());
    ASSERT_TRUE(peer.send(frames));
    for (int k = 0; k <= kTogether; ++k) {
        SCOPED_TRACE(k);
        Bytes payload;
        ASSERT_EQ(peer.read_frame(payload, 5000), Raw::End::Data);
        const Decoded d = decode_bytes(payload);
        ASSERT_EQ(d.error, Error::None);
        Array<int> got;
        ASSERT_TRUE(d.message.reply.get_array_int("counts", got));
        // The last call asks for the first back.
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), counts_of(k == kTogether ? 0 : k));
    }
}
