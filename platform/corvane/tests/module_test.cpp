// Failures across a module boundary: raised on one side, caught on the
// other, whichever module built the service, the handler or the caller. On
// 32-bit Windows every module has an unwinder of its own, so this holds only
// because no exception ever leaves the module that raised it.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "corvane/corvane.h"
#include "corvane/fault.h"
#include "thrown_code.h"
#include "module_peer.h"

using namespace corvane;

namespace {

constexpr const char* kExeClass = "test.module.Exe";
constexpr const char* kPeerClass = "test.module.Peer";

// A handler in this module that raises what it is told to.
class ExeHandler : public Service::CallMethod {
public:
    explicit ExeHandler(const char* method, std::function<int32_t()> body)
        : CallMethod(kExeClass, method), body_(std::move(body)) {}
    int32_t invoke(AutoRef<Service>, const Tuple&, Tuple&) override { return body_(); }

private:
    std::function<int32_t()> body_;
};

class ModuleBoundary : public ::testing::Test {
protected:
    void SetUp() override { fault::reset(); }
    void TearDown() override { fault::reset(); }
};

}  // namespace

TEST_F(ModuleBoundary, RaisedByAHandlerHereCaughtByACallerThere) {
    ExeHandler raising("test.module.Exe.raise", []() -> int32_t { corvane::raise(-55); });
    ExeHandler throwing("test.module.Exe.other", []() -> int32_t { throw std::runtime_error("not a code"); });
    ExeHandler fine("test.module.Exe.ok", [] { return 3; });
    AutoRef<Service> service(new Service(kExeClass));
    const struct {
        const char* method;
        int32_t raised;
        int32_t status;
    } cases[] = {
        {"test.module.Exe.raise", -55, 0},
        {"test.module.Exe.other", error::Internal, 0},
        {"test.module.Exe.ok", 0, 3},
        {"test.module.Exe.unknown", 0, error::NoSuchMethod},
    };
    for (const auto& c : cases) {
        int32_t status = 0;
        EXPECT_EQ(peer_call(service.get(), c.method, &status), c.raised) << c.method;
        EXPECT_EQ(status, c.status) << c.method;
    }
}

TEST_F(ModuleBoundary, RaisedByAHandlerThereCaughtByACallerHere) {
    AutoRef<Service> service(peer_make_service(kPeerClass));
    Tuple reply;
    EXPECT_EQ(thrown_code([&] { service->call(Tuple("test.module.Peer.raise"), reply); }), -61);
    EXPECT_EQ(service->call(Tuple("test.module.Peer.ok"), reply), 7);
    // The peer's service, called by the peer itself.
    int32_t status = 0;
    EXPECT_EQ(peer_call(service.get(), "test.module.Peer.raise", &status), -61);
    service = AutoRef<Service>();
    peer_drop_service();
}

TEST_F(ModuleBoundary, FaultsArmedHereFireInTheModuleThatCalls) {
    fault::arm(fault::Op::Bind, 1, nullptr, -71);
    EXPECT_EQ(peer_bind("test.module.Exe:x@TCPIP:127.0.0.1:1"), -71);

    fault::arm(fault::Op::Call, 1, nullptr, -72);
    AutoRef<Service> service(new Service(kExeClass));
    int32_t status = 0;
    EXPECT_EQ(peer_call(service.get(), "test.module.Exe.none", &status), -72);

    Tuple t("test.module.Tuple");
    t.set_astring("text", "not an int");
    EXPECT_EQ(peer_read_int(&t, "text"), error::TypeMismatch);
    fault::arm(fault::Op::Read, 1, "n", -73);
    EXPECT_EQ(peer_read_int(&t, "n"), -73);
    EXPECT_EQ(fault::pending(), 0u);
}
