// Who the simulator calls back: only the host whose registration names its
// own address (or, with --callback-any-host, whatever host it names), and
// only the caller that registered an observer unregisters it.
//
// The library listens for notifications on all interfaces, so an observer
// named at 127.0.0.2 (loopback on Linux, but not the address the test's
// calls come from) is reachable there: whether the simulator calls it is
// whether notifications arrive.
#include <string>
#include <vector>

#include "sim_fixture.h"

using namespace simtest;

namespace {

struct Callback {
    const char* name;
    std::vector<std::string> args;
    const char* host;  // the host the registration names
    bool called;
};

void PrintTo(const Callback& c, std::ostream* os) { *os << c.name; }

class CalledBack : public SimTest, public ::testing::WithParamInterface<Callback> {
protected:
    std::string description() const {
        return "zel_dotnet_observer@TCPIP:" + std::string(GetParam().host) + ":" + std::to_string(observer_port_);
    }
};

TEST_P(CalledBack, OnlyTheCallersOwnHostUnlessAnyHostIsAllowed) {
    const Callback& c = GetParam();
    start(c.args);
    // A refused registration reaches the caller, and leaves nothing open.
    ASSERT_EQ(observe(c.host), c.called ? 0 : -1);
    const std::string refused = "observer " + description() + " refused";
    if (c.called) {
        EXPECT_TRUE(Notifications::get().wait_for([](const Notified& n) { return n.statuses.size() >= 2; }, 5000))
            << sim_->errors();
        EXPECT_EQ(sim_->errors().find(refused), std::string::npos) << sim_->errors();
        return;
    }
    // At --speed 50 a status is due every 20 ms: a second holds dozens.
    sleep_ms(1000);
    EXPECT_TRUE(Notifications::get().snapshot().statuses.empty()) << "the simulator called " << c.host;
    // One line names the description and the caller.
    const std::string errors = sim_->errors();
    const std::size_t line = errors.find(refused);
    ASSERT_NE(line, std::string::npos) << errors;
    EXPECT_NE(errors.substr(line, errors.find('\n', line) - line).find("127.0.0.1"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(" registered by "), std::string::npos) << errors;
}

const Callback kCallbacks[] = {
    {"CallersAddress", {}, "127.0.0.1", true},
    {"NameOfTheCallersAddress", {}, "localhost", true},
    {"AnotherAddress", {}, "127.0.0.2", false},
    {"AnAddressOfNoHost", {}, "0.0.0.0", false},
    {"AnotherAddressWithAnyHostAllowed", {"--callback-any-host"}, "127.0.0.2", true},
};
INSTANTIATE_TEST_SUITE_P(Registrations, CalledBack, ::testing::ValuesIn(kCallbacks),
                         [](const ::testing::TestParamInfo<Callback>& info) { return std::string(info.param.name); });

// The simulator listens on IPv4 and IPv6 at once, so the same test process
// calls it from 127.0.0.1 or from ::1: two callers. The observer is
// registered from 127.0.0.1, then unregistered from `from`.
struct Unregistration {
    const char* name;
    const char* from;
    bool stays;
};

void PrintTo(const Unregistration& u, std::ostream* os) { *os << u.name; }

class Unregistering : public SimTest, public ::testing::WithParamInterface<Unregistration> {};

TEST_P(Unregistering, OnlyTheCallerThatRegisteredAnObserverUnregistersIt) {
    const Unregistration& u = GetParam();
    start({"--bind", "::"});
    ASSERT_EQ(observe(), 0);
    ASSERT_TRUE(Notifications::get().wait_for([](const Notified& n) { return !n.statuses.empty(); }, 5000));
    ASSERT_EQ(zel_connect(u.from, sim_->port().c_str()), 0);
    // The library closes its endpoint whatever the server answers, and
    // passes a refusal on.
    EXPECT_EQ(zel_unregisterObserver(), u.stays ? -1 : 0);
    observing_ = false;
    const std::string observer = "observer zel_dotnet_observer@TCPIP:127.0.0.1:" + std::to_string(observer_port_);
    // One that stays registered is dropped at its next delivery, which
    // finds the endpoint closed.
    const std::string outcome = observer + (u.stays ? " dropped" : " unregistered");
    EXPECT_TRUE(eventually([&] { return sim_->errors().find(outcome) != std::string::npos; }, 5000))
        << sim_->errors();
    if (u.stays) {
        EXPECT_EQ(sim_->errors().find(observer + " unregistered"), std::string::npos) << sim_->errors();
    }
}

const Unregistration kUnregistrations[] = {
    {"ByTheCallerThatRegisteredIt", "127.0.0.1", false},
    {"ByAnotherCaller", "::1", true},
};
INSTANTIATE_TEST_SUITE_P(Callers, Unregistering, ::testing::ValuesIn(kUnregistrations),
                         [](const ::testing::TestParamInfo<Unregistration>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
