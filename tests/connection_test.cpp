// zel_connect and zel_disconnect: the server name they bind, bind failures,
// and which server the exports reach afterwards.
#include <gtest/gtest.h>

#include <string>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "zel_dotnet.h"
#include "fixture.h"

using namespace corvane;
using namespace rig;

namespace {

std::string last_bind_name() {
    char name[512];
    const long n = fault::last_bind_name(name, sizeof name);
    return n < 0 ? std::string("<nothing bound>") : std::string(name);
}

class Connection : public ServerFixture {};

}  // namespace

TEST_F(Connection, BindsTheNameMadeOfTheTextsUnchanged) {
    publish(Path::Remote);
    const std::string port = port_text();
    struct Case {
        std::string host, port;
        int32_t result;
    };
    const Case cases[] = {
        {"127.0.0.1", port, 0},
        {"localhost", port, 0},      // a loopback name for the same endpoint
        {"", "", -1},                // two prefixes and a single colon
        {" 127.0.0.1", port, -1},    // nothing is trimmed
        {"127.0.0.1", " " + port, -1},
        {"127.0.0.1", "0", -1},      // no such port
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("host \"" + c.host + "\", port \"" + c.port + "\"");
        zel_disconnect();
        fault::reset();
        EXPECT_EQ(zel_connect(c.host.c_str(), c.port.c_str()), c.result);
        EXPECT_EQ(last_bind_name(), "com.sarvel.zel.ZELServer:zel_server@TCPIP:" + c.host + ":" + c.port);
        EXPECT_EQ(fault::count(fault::Op::Bind), 1u);
    }
}

TEST_F(Connection, FailedBindWithoutEarlierBindingLeavesNoServer) {
    // Nothing published: the endpoint is there, the service is not.
    EXPECT_EQ(zel_connect("127.0.0.1", port_text().c_str()), -1);
    EXPECT_EQ(zel_connect("127.0.0.1", "0"), -1);
    EXPECT_FALSE(zel_abort());
    EXPECT_EQ(calls_received(), 0u);
}

TEST_F(Connection, FailedBindKeepsTheEarlierServerInUseAndAnswersMinusOne) {
    connect(Path::Remote);
    for (const char* port : {"0", "", "not-a-port"}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(zel_connect("127.0.0.1", port), -1);
    }
    // A server that is not there at all: nothing published on that endpoint.
    ServiceManager::auto_create()->unpublish(scripted_.get());
    EXPECT_EQ(zel_connect("127.0.0.1", port_text().c_str()), -1);

    EXPECT_TRUE(zel_abort());
    const auto requests = scripted_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].operation, "abort");
}

TEST_F(Connection, NullHostOrPortBindsNothing) {
    connect(Path::Remote);
    fault::reset();
    EXPECT_EQ(zel_connect(nullptr, port_text().c_str()), -1);
    EXPECT_EQ(zel_connect("127.0.0.1", nullptr), -1);
    EXPECT_EQ(zel_connect(nullptr, nullptr), -1);
    EXPECT_EQ(fault::count(fault::Op::Bind), 0u);
    EXPECT_TRUE(zel_abort());  // the earlier server is still the one in use
    EXPECT_EQ(scripted_->requests().size(), 1u);
}

TEST_F(Connection, IntegerExceptionInTheBindGivesTwoAndKeepsTheServer) {
    connect(Path::Remote);
    fault::arm(fault::Op::Bind, 1, nullptr, error::ConnectionLost);
    EXPECT_EQ(zel_connect("127.0.0.1", port_text().c_str()), 2);
    EXPECT_TRUE(zel_abort());
    EXPECT_EQ(scripted_->requests().size(), 1u);
}

// Each way round, and after calls to the first server: the exports reach
// the one bound last, and the first is released.
TEST_F(Connection, ANewBindReplacesAndReleasesTheOldServer) {
    struct Case {
        const char* name;
        Path first, second;
    };
    const Case cases[] = {{"remote, then in-process", Path::Remote, Path::InProcess},
                          {"in-process, then remote", Path::InProcess, Path::Remote}};
    auto calls_to = [&](Path p) { return p == Path::Remote ? scripted_->requests().size() : local_->calls().size(); };
    auto held = [&](Path p) { return p == Path::Remote ? scripted_->ref_count() : local_->ref_count(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zel_disconnect();
        connect(c.first);
        EXPECT_GT(held(c.first), 1);  // held by the library too
        EXPECT_TRUE(zel_abort());
        const std::size_t first_calls = calls_to(c.first), second_calls = calls_to(c.second);
        publish(c.second);  // replaces the first server
        EXPECT_EQ(zel_connect("127.0.0.1", port_text().c_str()), 0);
        EXPECT_EQ(held(c.first), 1);  // only this test holds it now

        EXPECT_TRUE(zel_abort());
        EXPECT_EQ(calls_to(c.first), first_calls);
        EXPECT_EQ(calls_to(c.second), second_calls + 1);
    }
    const std::vector<LocalCall> calls = local_->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().operation, "abort");
}

// A second in-process server of the same class, bound after calls to the
// first, takes the calls from then on.
TEST_F(Connection, ASecondServerOfTheSameClassTakesTheCallsWhenBound) {
    connect(Path::InProcess);
    EXPECT_TRUE(zel_abort());
    AutoRef<LocalServer> other;
    other.set(new LocalServer());
    ASSERT_EQ(other->publish(ServiceManager::auto_create()), 0);  // replaces the first
    EXPECT_EQ(zel_connect("127.0.0.1", port_text().c_str()), 0);
    EXPECT_TRUE(zel_abort());
    EXPECT_EQ(local_->calls().size(), 1u);
    EXPECT_EQ(other->calls().size(), 1u);
    zel_disconnect();
    ServiceManager::auto_create()->unpublish(other.get());
}

TEST_F(Connection, DisconnectDropsTheServer) {
    EXPECT_EQ(zel_disconnect(), 0);  // nothing bound yet
    connect(Path::Remote);
    const long held = scripted_->ref_count();
    EXPECT_EQ(zel_disconnect(), 0);
    EXPECT_EQ(scripted_->ref_count(), held - 1);
    EXPECT_EQ(zel_disconnect(), 0);
    EXPECT_FALSE(zel_abort());
    EXPECT_EQ(zel_startCalibration(), 2);
    EXPECT_EQ(calls_received(), 0u);

    EXPECT_EQ(zel_connect("127.0.0.1", port_text().c_str()), 0);  // and binds again
    EXPECT_TRUE(zel_abort());
    EXPECT_EQ(scripted_->requests().size(), 1u);
}
