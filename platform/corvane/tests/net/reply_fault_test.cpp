// Reply faults that a handler asks for: the connection closed without an
// answer, or an answer that does not decode; the next call is answered as
// usual, and a handler that asks for none is answered as before.
#include "fixture.h"

using namespace corvane;
using namespace nettest;

namespace {

// "test.Echo.reply_fault": asks for the fault in the request's "fault" and
// answers status 5 with the request as the reply.
class AskFault : public Service::CallMethod {
public:
    AskFault() : CallMethod(kEchoClass, "test.Echo.reply_fault") {}
    int32_t invoke(AutoRef<Service>, const Tuple& request, Tuple& reply) override {
        net::set_reply_fault(static_cast<net::ReplyFault>(request.get_int("fault", 0)));
        reply = request;
        return 5;
    }
};
AskFault g_ask_fault;

class ReplyFaults : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        install_test_service();
        manager_->serve_any_peer(true);
        port_ = free_port();
        ASSERT_TRUE(open(address(port_)));
    }

    Raw::End ask(Raw& peer, net::ReplyFault fault, Bytes& payload) {
        Tuple request("test.Echo.reply_fault");
        request.set_int("fault", static_cast<int32_t>(fault));
        Bytes frame;
        encode_call(frame, 9, kEchoClass, "echo", request, Tuple(), Tuple());
        if (!peer.send(frame)) return Raw::End::Closed;
        return peer.read_frame(payload, 5000);
    }

    int port_ = 0;
};

TEST_F(ReplyFaults, EachFaultReachesThePeerAndTheNextCallIsServed) {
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
        ASSERT_EQ(ask(peer, c.fault, payload), c.end);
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
        ASSERT_TRUE(next.connect(port_));
        ASSERT_EQ(ask(next, net::ReplyFault::None, payload), Raw::End::Data);
        const Decoded d = decode_bytes(payload);
        ASSERT_EQ(d.error, Error::None);
        EXPECT_EQ(d.message.status, 5);
    }
}

}  // namespace
