// The observer through the exports: its registration with the server and its
// endpoint on both server paths, and the notifications a server sends
// reaching the host's three callbacks on the delivering thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <corvane/corvane.h>
#include <corvane/fault.h>

#include "zel_dotnet.h"
#include "fixture.h"
#include "observer_port.h"

using namespace corvane;
using namespace rig;

namespace {

// The class and the instance name together identify the observer. bind_observer() joins them with
// a colon in front of the endpoint address, while description() leaves the class out and starts
// with the name.
constexpr const char* kObserverClass = "com.sarvel.zel.NotificationObserver";
constexpr const char* kObserverName = "zel_dotnet_observer";
constexpr const char* kOnMessage = "com.sarvel.zel.NotificationObserver.onMessage";

// ---- the host's callbacks ----------------------------------------------------

enum class Kind { Status, Spectrum, Detection };

// One callback run, as the callback saw it.
struct Delivery {
    Kind kind;
    int set;  // which set of callbacks it belongs to
    std::thread::id thread;
    std::vector<unsigned char> bytes;  // the record, copied during the call

    // Copies the bytes back into a typed record. The size check is not fatal, so a record of the
    // wrong length is reported and the test continues with what was copied.
    template <class Record>
    Record as() const {
        Record r;
        EXPECT_EQ(bytes.size(), sizeof r);
        std::memcpy(static_cast<void*>(&r), bytes.data(), sizeof r);
        return r;
    }
    // A field read at its offset, as a host reads the record.
    template <class T>
    T at(std::size_t offset) const {
        T v;
        std::memcpy(&v, bytes.data() + offset, sizeof v);
        return v;
    }
};

// Collects callback runs. The callbacks add on whichever thread delivers, and the test thread
// drains, so every access holds the lock.
class Inbox {
public:
    void add(Delivery d) {
        std::lock_guard<std::mutex> g(lock_);
        deliveries_.push_back(std::move(d));
    }
    // Swaps the stored runs into a local vector, which leaves the inbox empty. A second take()
    // therefore returns just what arrived after the first, and tests rely on this to attribute
    // runs to the message they have just delivered.
    std::vector<Delivery> take() {
        std::lock_guard<std::mutex> g(lock_);
        std::vector<Delivery> out;
        out.swap(deliveries_);
        return out;
    }
    std::size_t size() const {
        std::lock_guard<std::mutex> g(lock_);
        return deliveries_.size();
    }

private:
    mutable std::mutex lock_;
    std::vector<Delivery> deliveries_;
};

// One inbox for the whole program: a callback receives nothing but the record pointer, so it has
// no argument through which a test could hand it a place to store to. State therefore outlives a
// test, and SetUp drains it.
Inbox& inbox() {
    static Inbox box;
    return box;
}

// The set, the kind and the record type are template arguments, so each combination is a separate
// plain function whose address can be registered. That is how a delivery can say which
// registration and which of the three callbacks it came through.
template <int Set, Kind K, class Record>
void ZEL_CALL receive(void* record) {
    Delivery d{K, Set, std::this_thread::get_id(), {}};
    const auto* bytes = static_cast<const unsigned char*>(record);
    // The length comes from the record type the instantiation names, since the callback gets a
    // bare pointer and no size. The copy is taken before returning because the test looks at it
    // later, on another thread.
    d.bytes.assign(bytes, bytes + sizeof(Record));
    inbox().add(std::move(d));
}

struct Callbacks {
    zel_notification_callback status;
    zel_notification_callback spectrum;
    zel_notification_callback detection;
};

// The order is status, spectrum, detection, the same as in Callbacks and in Kind. The signatures
// are identical, so the compiler would not notice two entries changing places.
template <int Set>
constexpr Callbacks set_of_callbacks() {
    return {&receive<Set, Kind::Status, StatusNotificationRecord>,
            &receive<Set, Kind::Spectrum, SpectrumNotificationRecord>,
            &receive<Set, Kind::Detection, DetectionResultRecord>};
}
// Two sets that differ in nothing but the number their deliveries carry, 1 for A and 2 for B. A
// test that registers B after A can tell from that number whose callbacks ran.
const Callbacks kSetA = set_of_callbacks<1>();
const Callbacks kSetB = set_of_callbacks<2>();

// ---- messages ------------------------------------------------------------------


Tuple conditions_tuple() {
    Tuple t;
    t.set_double("temperature", 35.5);
    t.set_double("acceleratingVoltage", 40.0);
    // The three flags alternate true, false, true, so a flag stored in its neighbour's place shows
    // up as a wrong value.
    t.set_bool("readyForAcquisition", true);
    t.set_bool("acceptableTemperature", false);
    t.set_bool("acceptableAcceleratingVoltage", true);
    return t;
}

Tuple status_message(int32_t status = 3) {
    Tuple m;
    m.set_astring("id", "ZEL_STATUS");
    m.set_int("status", status);
    m.set_tuple("conditions", conditions_tuple());
    return m;
}

Tuple information_tuple() {
    Tuple t;
    t.set_time_date("startDate", TimeDate(int64_t(1700000000)));
    // Seconds and microseconds are given separately. In the negative period below both parts carry
    // the sign, so it means minus one and a half seconds.
    t.set_time_period("duration", TimePeriod(2, 500000, false));
    t.set_time_period("liveTime", TimePeriod(-1, -500000, false));
    t.set_double("evChannel", 9.765625);
    t.set_double("offset", -3.25);
    return t;
}

Tuple spectrum_message(const Array<int>& data) {
    Tuple spectrum;
    spectrum.set_tuple("information", information_tuple());
    spectrum.set_array_int("data", data);
    Tuple m;
    m.set_astring("id", "ZEL_SPECTRUM");
    m.set_tuple("spectrum", spectrum);
    return m;
}

Tuple detection_message() {
    Tuple detection;
    detection.set_double("value", 12.5);
    detection.set_double("sigma", 0.375);
    detection.set_int("decision", -7);
    Tuple m;
    m.set_astring("id", "ZEL_DETECTION");
    m.set_tuple("detection", detection);
    return m;
}

// onMessage takes one argument, the field "message", and the notification travels inside it. The
// id that selects the callback is therefore one level down from the request.
Tuple request_with(const Tuple& message) {
    Tuple request;
    request.set_tuple("message", message);
    return request;
}

void expect_information(const SpectrumInformationRecord& i) {
    EXPECT_EQ(i.startDate, 1700000000);
    // Periods arrive in the record as whole microseconds: 2 s and 500000 us give 2 * 1000000 +
    // 500000 = 2500000, and -1 s with -500000 us gives -1500000.
    EXPECT_EQ(i.duration, 2500000);
    EXPECT_EQ(i.liveTime, -1500000);
    // Exact comparison works for the doubles in these messages because values such as 9.765625
    // (625/64) and -3.25 have an exact binary form, so copying them loses nothing.
    EXPECT_EQ(i.evChannel, 9.765625);
    EXPECT_EQ(i.offset, -3.25);
}

// ---- the fixture -----------------------------------------------------------------

// Each test gets a port for the observer's endpoint that was free, and is
// left unregistered, whatever it did.
class ObserverFixture : public ServerFixture {
protected:
    // The base fixture comes first. Faults and the inbox are cleared last, so that neither an
    // armed fault nor a delivery from an earlier test reaches this one.
    void SetUp() override {
        ServerFixture::SetUp();
        port_ = free_observer_port();
        ASSERT_NE(port_, 0) << "no port for the observer's endpoint";
        // The text is what the export is given, and port_ is what the endpoint addresses are built
        // from. Keep the two apart: the text is converted on its way to the port, so use port_
        // when checking an endpoint and text_ when registering.
        text_ = port_text_for(port_);
        fault::reset();
        inbox().take();
    }

    void TearDown() override {
        // Comes before the unregistration, because a fault that a test armed and did not use up
        // could otherwise make the cleanup itself fail.
        fault::reset();
        // The registration outlives the test body and even a disconnect, so it has to be removed
        // here. A result of 0 means it was removed now and 1 that there was none; 2 needs the
        // detour below.
        if (zel_unregisterObserver() == 2) {  // not connected: a server is needed to unregister
            publish(Path::Remote);
            zel_connect("127.0.0.1", rig::port_text().c_str());
            EXPECT_EQ(zel_unregisterObserver(), 0);
        }
        EXPECT_FALSE(endpoint_open()) << "a test left the observer's endpoint open";
        ServerFixture::TearDown();
    }

    // Registers with defaults that suit most tests. The results used throughout are 0 for
    // registered here and with the server, 2 for registered here but unknown to the server, and 1
    // for no new registration, either because one exists or because the local part failed. A null
    // port selects text_, so this helper cannot pass a null port on.
    int32_t register_observer(const Callbacks& c = kSetA, const char* host = "127.0.0.1", const char* port = nullptr) {
        return zel_registerObserver(host, port ? port : text_.c_str(), c.status, c.spectrum, c.detection);
    }

    // The endpoint listens on all interfaces whatever host was registered. The host appears just
    // in the description sent to the server, which is why the two addresses are built by separate
    // functions.
    static std::string listening(int port) { return "TCPIP:0.0.0.0:" + std::to_string(port); }
    // The text the server is expected to receive. The host is inserted as given, so an empty host
    // leaves two adjacent colons: "zel_dotnet_observer@TCPIP::" followed by the port.
    std::string description(const std::string& host = "127.0.0.1") const {
        return std::string(kObserverName) + "@TCPIP:" + host + ":" + std::to_string(port_);
    }
    static bool endpoint_open(int port) {
        return ServiceManager::auto_create()->is_endpoint_open(listening(port).c_str());
    }
    bool endpoint_open() const { return endpoint_open(port_); }

    // The observer as the server binds it from its description.
    AutoRef<Service> bind_observer() const {
        const std::string name = std::string(kObserverClass) + ":" + kObserverName + "@TCPIP:127.0.0.1:" +
                                 std::to_string(port_);
        AutoRefBase found = Service::bind(name.c_str());
        return AutoRef<Service>(dynamic_cast<Service*>(found.get_()));
    }

    // What the server received, as (operation, serviceDescription).
    std::vector<std::pair<std::string, std::string>> received(Path path) const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const Seen& s : seen(path)) {
            AString d;
            s.arguments.get_astring("serviceDescription", d);
            out.emplace_back(s.operation, d.str());
        }
        return out;
    }

    int port_ = 0;
    std::string text_;  // the port text that leads to port_
};

using Received = std::vector<std::pair<std::string, std::string>>;

// Runs each test once against a remote server and once against one in the same process, so its
// expectations have to hold on both paths.
class Registration : public ObserverFixture, public ::testing::WithParamInterface<Path> {};
// For tests that use scripted_, which stands for the remote server: they prepare its answers or
// empty its log between cases.
class RegistrationRemote : public ObserverFixture {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothPaths, Registration, ::testing::Values(Path::Remote, Path::InProcess), path_name);

// ---- registration --------------------------------------------------------------

TEST_P(Registration, WhileConnectedTheServerGetsTheDescriptionUntilUnregistered) {
    connect(GetParam());
    EXPECT_EQ(register_observer(), 0);
    EXPECT_TRUE(endpoint_open());
    EXPECT_FALSE(bind_observer().is_empty());
    EXPECT_EQ(received(GetParam()), (Received{{"registerObserver", description()}}));
    // The class name and the field list of a request are recorded by the scripted remote server,
    // so this part is limited to that path.
    if (GetParam() == Path::Remote) {
        const auto requests = scripted_->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].class_name, "com.sarvel.zel.ZELServer.registerObserver");
        EXPECT_EQ(requests[0].fields, (std::vector<FieldInfo>{{"serviceDescription", Type::String, true}}));
    }

    // A second registration, here with another port, opens nothing and
    // asks nothing.
    const int other = free_observer_port();
    ASSERT_NE(other, 0);
    EXPECT_EQ(register_observer(kSetB, "127.0.0.1", port_text_for(other).c_str()), 1);
    EXPECT_FALSE(endpoint_open(other));
    EXPECT_EQ(received(GetParam()).size(), 1u);

    EXPECT_EQ(zel_unregisterObserver(), 0);
    EXPECT_FALSE(endpoint_open());
    EXPECT_TRUE(bind_observer().is_empty());
    EXPECT_EQ(received(GetParam()),
              (Received{{"registerObserver", description()}, {"unregisterObserver", description()}}));

    // The same port text again: the same endpoint, registered afresh.
    EXPECT_EQ(register_observer(), 0);
    EXPECT_TRUE(endpoint_open());
    // The log now holds the first registration, its withdrawal and the new registration.
    EXPECT_EQ(received(GetParam()).size(), 3u);
    EXPECT_EQ(zel_unregisterObserver(), 0);
    // The call before removed the registration, so this one finds nothing and gives 1 instead of
    // failing.
    EXPECT_EQ(zel_unregisterObserver(), 1);
}

TEST_P(Registration, WithoutAConnectionItIsLocalOnlyAndStaysSoUntilUnregisteredWhileConnected) {
    // The local part succeeds without a server: the endpoint opens and the observer can be bound.
    // The 2 says that no server has been told.
    EXPECT_EQ(register_observer(), 2);
    EXPECT_TRUE(endpoint_open());
    EXPECT_FALSE(bind_observer().is_empty());
    EXPECT_EQ(register_observer(), 1);

    EXPECT_EQ(zel_unregisterObserver(), 2);  // nothing changes
    EXPECT_TRUE(endpoint_open());
    EXPECT_EQ(register_observer(), 1);

    connect(GetParam());
    // Connecting does not make up for the missed call. The registration stays local, a new attempt
    // is still refused with 1, and the server has seen nothing.
    EXPECT_EQ(register_observer(), 1);
    EXPECT_EQ(calls_received(), 0u);
    // The server is asked to withdraw a description it never received.
    EXPECT_EQ(zel_unregisterObserver(), 0);
    EXPECT_FALSE(endpoint_open());
    EXPECT_EQ(received(GetParam()), (Received{{"unregisterObserver", description()}}));
}

TEST_P(Registration, DisconnectingLeavesTheRegistrationInPlace) {
    connect(GetParam());
    EXPECT_EQ(register_observer(), 0);
    EXPECT_EQ(zel_disconnect(), 0);
    EXPECT_TRUE(endpoint_open());
    // Disconnecting neither withdraws the description nor closes the endpoint, and unregistering
    // is refused with 2 while there is no server. The test ends in this state on purpose of the
    // check, and TearDown then connects again to remove the registration.
    EXPECT_EQ(zel_unregisterObserver(), 2);
    EXPECT_TRUE(endpoint_open());
    EXPECT_EQ(register_observer(), 1);
    EXPECT_EQ(received(GetParam()).size(), 1u);
}

TEST_P(Registration, UnregisteringWithNothingRegisteredTouchesNothing) {
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        if (connected) connect(GetParam());
        // Connecting may itself use the counted operations, so the counters start again here and
        // cover the unregistration alone.
        fault::reset();
        // With nothing registered the answer is 1 in both passes. The missing registration is thus
        // noticed before the missing connection, which would have given 2.
        EXPECT_EQ(zel_unregisterObserver(), 1);
        EXPECT_EQ(fault::count(fault::Op::CloseEndpoint), 0u);
        EXPECT_EQ(calls_received(), 0u);
    }
}

TEST_F(RegistrationRemote, TheHostGoesIntoTheDescriptionUnchangedAndThePortTextIsReadAsANumber) {
    connect(Path::Remote);
    const std::string number = port_text_for(port_);
    struct Case {
        std::string host, port;
    };
    // Each port text has to lead to port_. Leading blanks, tabs, line ends, a plus sign and zeros
    // are skipped, and reading stops at the first character that is not a digit, so "abc" and ".9"
    // are dropped. The host is not examined: blanks, a colon or an empty text pass through.
    const Case cases[] = {
        {"127.0.0.1", number},
        {"", number},  // nothing between the two colons
        {"analyser host:x", "  +" + number + "abc"},
        {"h", "\t\n000" + number},
        {"h", number + ".9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("host '" + c.host + "', port '" + c.port + "'");
        // Empties the server's log, so that the comparison at the end of the pass sees the two
        // calls of this case and none from the previous one.
        scripted_->forget();
        EXPECT_EQ(register_observer(kSetA, c.host.c_str(), c.port.c_str()), 0);
        EXPECT_TRUE(endpoint_open());
        EXPECT_EQ(zel_unregisterObserver(), 0);
        EXPECT_EQ(received(Path::Remote),
                  (Received{{"registerObserver", description(c.host)}, {"unregisterObserver", description(c.host)}}));
    }
}

TEST_F(RegistrationRemote, AnEndpointThatDoesNotOpenLeavesNothingAndARetryStartsAfresh) {
    connect(Path::Remote);
    ServiceManager* manager = ServiceManager::auto_create();
    const std::string taken = listening(port_);
    struct Case {
        const char* what;
        std::string port;
        bool occupy;  // the observer's port is already open
    };
    // Four texts give numbers that cannot serve as a port, the last having too many digits even
    // for 64 bits. In the fifth case the number is fine, but the test itself holds the endpoint
    // open.
    const Case cases[] = {
        {"a port past the TCP range", "65535", false},
        {"a negative port", "-5", false},
        {"the largest number", "2147483647", false},
        {"a number past the 32-bit range", "99999999999999999999", false},
        {"a port already open", text_, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.occupy) {
            ASSERT_TRUE(manager->open_endpoint(taken.c_str()));
        }
        EXPECT_EQ(register_observer(kSetA, "127.0.0.1", c.port.c_str()), 1);
        // The server is told after the endpoint has opened. A registration that fails locally
        // therefore leaves no description behind at the server that would have to be withdrawn.
        EXPECT_EQ(calls_received(), 0u);
        if (c.occupy) {
            // The test's own endpoint has to go first, since the check below asks about the same
            // address and could not tell the two apart.
            ASSERT_TRUE(manager->close_endpoint(taken.c_str()));
        }
        EXPECT_FALSE(endpoint_open());

        // Nothing was kept: not the description, not the listening address.
        EXPECT_EQ(register_observer(), 0);
        EXPECT_TRUE(endpoint_open());
        EXPECT_EQ(zel_unregisterObserver(), 0);
        EXPECT_EQ(received(Path::Remote),
                  (Received{{"registerObserver", description()}, {"unregisterObserver", description()}}));
        scripted_->forget();
    }
}

TEST_F(RegistrationRemote, NullTextsRegisterNothing) {
    connect(Path::Remote);
    const struct {
        const char* host;
        const char* port;
    } cases[] = {{nullptr, text_.c_str()}, {"127.0.0.1", nullptr}, {nullptr, nullptr}};
    for (const auto& c : cases) {
        // Calls the export directly, because register_observer() would replace a null port with
        // text_ and the null would not get through.
        EXPECT_EQ(zel_registerObserver(c.host, c.port, kSetA.status, kSetA.spectrum, kSetA.detection), 1);
        EXPECT_FALSE(endpoint_open());
        EXPECT_EQ(calls_received(), 0u);
    }
    // The refused calls left no registration behind, so a complete one is still accepted.
    EXPECT_EQ(register_observer(), 0);
}

TEST_F(RegistrationRemote, AFailureDuringTheLocalRegistrationIsUndone) {
    connect(Path::Remote);
    for (fault::Op op : {fault::Op::OpenEndpoint, fault::Op::Publish}) {
        SCOPED_TRACE(static_cast<int>(op));
        // Makes the first operation of this kind fail. Checking pending() afterwards shows that
        // the registration really reached that operation; without it, a 1 returned for another
        // reason would pass unnoticed.
        fault::arm(op, 1);
        EXPECT_EQ(register_observer(), 1);
        EXPECT_EQ(fault::pending(), 0u) << "the fault did not fire";
        EXPECT_FALSE(endpoint_open());
        // The endpoint and the published observer belong together, so whichever of the two
        // operations fails, neither may remain.
        EXPECT_TRUE(bind_observer().is_empty());
        EXPECT_EQ(calls_received(), 0u);

        // Undone: the same registration now succeeds.
        EXPECT_EQ(register_observer(), 0);
        EXPECT_TRUE(endpoint_open());
        EXPECT_EQ(zel_unregisterObserver(), 0);
        scripted_->forget();
    }
}

TEST_F(RegistrationRemote, WhenTheServerCannotBeToldTheRegistrationIsLocalOnly) {
    connect(Path::Remote);
    // Three ways for the last step to fail: the server answers with an error, the call does not
    // get through, or its argument cannot be written. The local part is complete by then, so all
    // three give 2 and not 1.
    const struct {
        const char* what;
        std::function<void()> fail;
    } cases[] = {
        {"the server raises", [&] {
             Answer a;
             a.raise = error::ConnectionLost;
             scripted_->script("registerObserver", a);
         }},
        {"the call fails", [] { fault::arm(fault::Op::Call, 1); }},
        {"the description cannot be set", [] { fault::arm(fault::Op::Write, 1, "serviceDescription"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.fail();
        EXPECT_EQ(register_observer(), 2);
        EXPECT_EQ(fault::pending(), 0u);
        EXPECT_TRUE(endpoint_open());
        EXPECT_FALSE(bind_observer().is_empty());
        EXPECT_EQ(register_observer(), 1);  // registered locally

        scripted_->forget();
        EXPECT_EQ(zel_unregisterObserver(), 0);
        // Unregistering does not depend on the server having accepted the registration. It is sent
        // the withdrawal regardless, and the result is 0.
        EXPECT_EQ(received(Path::Remote), (Received{{"unregisterObserver", description()}}));
        scripted_->forget();
    }
}

TEST_F(RegistrationRemote, AFailingUnregistrationGivesTwoAndKeepsWhatItHadDone) {
    connect(Path::Remote);
    EXPECT_EQ(register_observer(), 0);

    // Closing the endpoint fails: nothing has changed.
    fault::arm(fault::Op::CloseEndpoint, 1);
    EXPECT_EQ(zel_unregisterObserver(), 2);
    EXPECT_TRUE(endpoint_open());
    EXPECT_EQ(register_observer(), 1);

    // The server cannot be told: the endpoint is closed, the description
    // stays, so the next unregistration tells the server again.
    Answer raises;
    raises.raise = error::ConnectionLost;
    scripted_->script("unregisterObserver", raises);
    EXPECT_EQ(zel_unregisterObserver(), 2);
    EXPECT_FALSE(endpoint_open());
    // The kept description is what makes the observer count as registered. A new registration is
    // therefore refused even though the endpoint is already closed.
    EXPECT_EQ(register_observer(), 1);

    scripted_->forget();
    // The endpoint was closed by the attempt before, and that does not hinder this one: it tells
    // the server, drops the description and gives 0, after which a fresh registration is possible.
    EXPECT_EQ(zel_unregisterObserver(), 0);
    EXPECT_EQ(received(Path::Remote), (Received{{"unregisterObserver", description()}}));
    EXPECT_EQ(register_observer(), 0);
    EXPECT_TRUE(endpoint_open());
}

// ---- notifications -------------------------------------------------------------------

namespace {

// The observer registered with set A while connected; messages are
// delivered to it on a thread of their own, as a transport delivers them.
class Notifications : public ObserverFixture {
protected:
    // Connects before registering, so that the result is 0 and not 2. The reference in observer_
    // is kept for the whole test and goes on pointing to this first observer even after a test
    // unregisters it or registers another.
    void SetUp() override {
        ObserverFixture::SetUp();
        connect(Path::Remote);
        ASSERT_EQ(register_observer(), 0);
        observer_ = bind_observer();
        ASSERT_FALSE(observer_.is_empty());
    }

    struct Outcome {
        // A value that no test expects from onMessage. If the call raises, the status keeps it and
        // cannot be mistaken for a returned 1.
        int32_t status = -100;
        bool raised = false;
        std::thread::id thread;
        std::size_t delivered_on_return = 0;  // callback runs seen when the call returned
    };

    // Runs the call on a new thread and waits for it. The join makes it valid to capture locals by
    // reference and to read the outcome afterwards without a lock.
    static Outcome deliver_to(const AutoRef<Service>& target, const Tuple& request) {
        Outcome o;
        std::thread delivering([&] {
            o.thread = std::this_thread::get_id();
            try {
                Tuple reply;
                o.status = target->call(kOnMessage, request, reply);
            } catch (int) {
                o.raised = true;
            }
            // Counted on the delivering thread directly after the call, so a callback put off
            // until later would be missing from the count. The inbox must have been empty before,
            // since older runs would be counted too.
            o.delivered_on_return = inbox().size();
        });
        delivering.join();
        return o;
    }
    Outcome deliver(const Tuple& message) const { return deliver_to(observer_, request_with(message)); }

    // The one callback run that `message` caused, or a failure.
    Delivery deliver_one(const Tuple& message, Kind kind) {
        const Outcome o = deliver(message);
        EXPECT_FALSE(o.raised);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.delivered_on_return, 1u) << "the callback must run before onMessage returns";
        std::vector<Delivery> got = inbox().take();
        if (got.size() != 1u) {
            ADD_FAILURE() << got.size() << " callback runs";
            // A stand-by delivery of 64 KiB of zero bytes. The failure is already recorded, and
            // the caller can still read fields at their offsets without running past an empty
            // vector.
            return Delivery{kind, 0, {}, std::vector<unsigned char>(64 * 1024)};
        }
        EXPECT_EQ(got[0].kind, kind);
        EXPECT_EQ(got[0].set, 1);
        EXPECT_EQ(got[0].thread, o.thread) << "not run on the delivering thread";
        EXPECT_NE(got[0].thread, std::this_thread::get_id());
        return got[0];
    }

    AutoRef<Service> observer_;
};

}  // namespace

TEST_F(Notifications, AStatusReachesTheStatusCallbackWithItsFieldsAtTheirOffsets) {
    const Delivery d = deliver_one(status_message(3), Kind::Status);
    // The literal offsets hold the layout that a host outside C++ depends on: a 4-byte status, 4
    // bytes of padding, the conditions from 8 with two doubles, then three flags of one byte each
    // at 24, 25 and 26.
    EXPECT_EQ(d.at<int32_t>(0), 3);
    EXPECT_EQ(d.at<double>(8), 35.5);
    EXPECT_EQ(d.at<double>(16), 40.0);
    EXPECT_EQ(d.at<unsigned char>(24), 1);
    EXPECT_EQ(d.at<unsigned char>(25), 0);
    EXPECT_EQ(d.at<unsigned char>(26), 1);
}

TEST_F(Notifications, ADetectionReachesTheDetectionCallbackWithItsFieldsAtTheirOffsets) {
    const Delivery d = deliver_one(detection_message(), Kind::Detection);
    EXPECT_EQ(d.at<double>(0), 12.5);
    EXPECT_EQ(d.at<double>(8), 0.375);
    // The two doubles take 16 bytes, so the decision follows at 16. A negative value shows that
    // its sign survives.
    EXPECT_EQ(d.at<int32_t>(16), -7);
}

TEST_F(Notifications, ASpectrumFillsItsChannelsFromTheFirstAndNoneBeyondTheLast) {
    // The short ones again last: the record is built where the long ones'
    // were, and what they left must not show.
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(2048), std::size_t(8191), std::size_t(8192),
                          std::size_t(8193), std::size_t(20000), std::size_t(1), std::size_t(0)}) {
        SCOPED_TRACE(n);
        const Array<int> data = distinct_counts(n);
        const Delivery d = deliver_one(spectrum_message(data), Kind::Spectrum);
        const auto r = d.as<SpectrumNotificationRecord>();
        expect_information(r.information);
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < ZEL_SPECTRUM_CHANNELS; ++k) {
            // Channels past the end of the data read as zero, and counts past the last channel are
            // dropped. With n = 1, channel 0 holds the first count and all others must be 0.
            const int32_t expected = k < n ? data[k] : 0;  // the record starts cleared
            // Every mismatch is counted, but the increment inside the condition lets just the
            // first three be printed, so a wholly wrong record does not flood the output.
            if (r.data[k] != expected && wrong++ < 3) {
                ADD_FAILURE() << "channel " << k << ": " << r.data[k];
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(Notifications, WhatAKnownMessageLacksReadsAsZero) {
    Tuple status;
    // The message carries the id and nothing else. A missing field is no error: the callback runs
    // and the record shows zeros, unlike a field that is present but fails to read.
    status.set_astring("id", "ZEL_STATUS");
    const auto s = deliver_one(status, Kind::Status).as<StatusNotificationRecord>();
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.conditions.temperature, 0.0);
    EXPECT_EQ(s.conditions.acceleratingVoltage, 0.0);
    EXPECT_FALSE(s.conditions.readyForAcquisition);
    EXPECT_FALSE(s.conditions.acceptableTemperature);
    EXPECT_FALSE(s.conditions.acceptableAcceleratingVoltage);

    Tuple detection;
    detection.set_astring("id", "ZEL_DETECTION");
    const auto r = deliver_one(detection, Kind::Detection).as<DetectionResultRecord>();
    EXPECT_EQ(r.value, 0.0);
    EXPECT_EQ(r.sigma, 0.0);
    EXPECT_EQ(r.decision, 0);

    Tuple spectrum;
    spectrum.set_astring("id", "ZEL_SPECTRUM");
    // Here the inner tuple exists but is empty, so it is the information and the data that are
    // missing.
    spectrum.set_tuple("spectrum", Tuple());
    const auto p = deliver_one(spectrum, Kind::Spectrum).as<SpectrumNotificationRecord>();
    EXPECT_EQ(p.information.duration, 0);
    EXPECT_EQ(p.information.liveTime, 0);
    EXPECT_EQ(p.information.evChannel, 0.0);
    EXPECT_EQ(p.information.offset, 0.0);
    EXPECT_EQ(p.information.startDate, 0);  // the date of 0
    EXPECT_EQ(p.data[0], 0);
    EXPECT_EQ(p.data[ZEL_SPECTRUM_CHANNELS - 1], 0);
}

TEST_F(Notifications, OnlyTheThreeExactIdsCallAnything) {
    auto with_id = [](const AString& id) {
        // Starts from a complete status message and replaces the id alone. If a comparison were
        // too generous, there would be a usable status to deliver and the test would notice.
        Tuple m = status_message();
        m.set_astring("id", id);
        return m;
    };
    auto request_of = [](const Tuple& m) { return request_with(m); };
    struct Case {
        const char* what;
        Tuple request;
    };
    Tuple int_id = status_message();
    int_id.set_int("id", 1);
    Tuple tuple_id = status_message();
    tuple_id.set_tuple("id", Tuple());
    Tuple no_id = status_message();
    no_id.remove("id");
    // The text with a NUL is 12 characters long: the ten of ZEL_STATUS, the NUL and an x. A
    // comparison that stopped at the NUL would accept it. The blanks, the prefix and the letter
    // cases likewise probe for trimming, partial matches and ignored case.
    const Case cases[] = {
        {"another letter case", request_of(with_id("zel_status"))},
        {"mixed case", request_of(with_id("Zel_Spectrum"))},
        {"a trailing blank", request_of(with_id("ZEL_DETECTION "))},
        {"a leading blank", request_of(with_id(" ZEL_STATUS"))},
        {"a NUL and more", request_of(with_id(AString(std::string("ZEL_STATUS\0x", 12))))},
        {"a prefix", request_of(with_id("ZEL_STAT"))},
        {"another kind", request_of(with_id("ZEL_ALARM"))},
        {"an empty id", request_of(with_id(""))},
        {"no id", request_of(no_id)},
        {"an id that is a number", request_of(int_id)},
        {"an id that is a tuple", request_of(tuple_id)},
        {"no message", Tuple()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = deliver_to(observer_, c.request);
        EXPECT_FALSE(o.raised);
        // An unknown id is not reported to the sender: the status is 1, the same as for a
        // delivered notification.
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(inbox().take().size(), 0u);
    }
}

TEST_F(Notifications, ANullCallbackIsNeverCalledAndTheOthersStillAre) {
    const Callbacks sets[] = {
        {nullptr, kSetA.spectrum, kSetA.detection},
        {kSetA.status, nullptr, kSetA.detection},
        {kSetA.status, kSetA.spectrum, nullptr},
        {nullptr, nullptr, nullptr},
    };
    const Tuple messages[] = {status_message(), spectrum_message(distinct_counts(4)), detection_message()};
    for (const Callbacks& set : sets) {
        // SetUp has registered set A already, and a registration on top of it would give 1 and
        // leave the callbacks as they are.
        ASSERT_EQ(zel_unregisterObserver(), 0);
        ASSERT_EQ(register_observer(set), 0);
        // Binds again instead of using observer_, which still refers to the observer with the
        // callbacks of set A.
        const AutoRef<Service> observer = bind_observer();
        ASSERT_FALSE(observer.is_empty());
        // Listed in the order of Kind, so one index selects the message, its callback and the kind
        // that the delivery must report.
        const zel_notification_callback by_kind[] = {set.status, set.spectrum, set.detection};
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(kind);
            const Outcome o = deliver_to(observer, request_with(messages[kind]));
            EXPECT_FALSE(o.raised);
            EXPECT_EQ(o.status, 1);
            const std::vector<Delivery> got = inbox().take();
            ASSERT_EQ(got.size(), by_kind[kind] ? 1u : 0u);
            if (!got.empty()) {
                EXPECT_EQ(static_cast<int>(got[0].kind), kind);
            }
        }
    }
}

namespace {

using Check = std::function<void(const Delivery&)>;

// A failure comes about in one of two ways: a fault armed for reading the field named in fault_at,
// or a message that already holds a value of the wrong type, in which case fault_at is null.
struct FailingField {
    const char* what;
    Tuple message;
    Kind kind;
    const char* fault_at;  // the field whose read fails, or null
    Check check;
};

StatusNotificationRecord status_of(const Delivery& d) { return d.as<StatusNotificationRecord>(); }
SpectrumNotificationRecord spectrum_of(const Delivery& d) { return d.as<SpectrumNotificationRecord>(); }
DetectionResultRecord detection_of(const Delivery& d) { return d.as<DetectionResultRecord>(); }

void expect_no_conditions(const ConditionsRecord& c) {
    EXPECT_EQ(c.temperature, 0.0);
    EXPECT_EQ(c.acceleratingVoltage, 0.0);
    EXPECT_FALSE(c.readyForAcquisition || c.acceptableTemperature || c.acceptableAcceleratingVoltage);
}

bool no_channels(const SpectrumNotificationRecord& r) {
    for (int32_t c : r.data)
        if (c != 0) return false;
    return true;
}

// Compares the channels that data covers and says nothing about those after them. The data must
// not be longer than the record.
bool channels_hold(const SpectrumNotificationRecord& r, const Array<int>& data) {
    for (std::size_t k = 0; k < data.size(); ++k)
        if (r.data[k] != data[k]) return false;
    return true;
}

// Works on its own copy of the message, so the caller's stays as it was. A nested tuple is taken
// out, changed and put back, since changing the extracted copy alone would not affect the message.
Tuple with_field(Tuple message, const char* sub, const std::function<void(Tuple&)>& change) {
    if (!sub) {
        change(message);
        return message;
    }
    Tuple inner;
    message.get_tuple(sub, inner);
    change(inner);
    message.set_tuple(sub, inner);
    return message;
}

}  // namespace

TEST_F(Notifications, AFieldThatFailsEndsOnlyItsConversionAndTheCallbackStillRuns) {
    // The cases show the order of conversion and how far a failure reaches. Fields converted
    // before the failing one keep their values, and later ones in the same tuple stay zero. A
    // failure inside a nested tuple does not stop the tuple around it, whereas a failure to read
    // the nested tuple itself does.
    const Array<int> data = distinct_counts(16);
    const Tuple spectrum = spectrum_message(data);
    const FailingField cases[] = {
        {"status", status_message(), Kind::Status, "status",
         [](const Delivery& d) {
             EXPECT_EQ(status_of(d).status, 0);
             expect_no_conditions(status_of(d).conditions);
         }},
        {"conditions", status_message(), Kind::Status, "conditions",
         [](const Delivery& d) {
             EXPECT_EQ(status_of(d).status, 3);
             expect_no_conditions(status_of(d).conditions);
         }},
        {"acceleratingVoltage", status_message(), Kind::Status, "acceleratingVoltage",
         [](const Delivery& d) {
             const auto r = status_of(d);
             EXPECT_EQ(r.status, 3);
             // The temperature is converted before the failing voltage and is kept, while the
             // flags after it are not reached. The status lies outside the conditions and is
             // unaffected.
             EXPECT_EQ(r.conditions.temperature, 35.5);
             EXPECT_EQ(r.conditions.acceleratingVoltage, 0.0);
             EXPECT_FALSE(r.conditions.readyForAcquisition);
         }},
        {"a status that is a text",
         with_field(status_message(), nullptr, [](Tuple& t) { t.set_astring("status", "3"); }), Kind::Status,
         nullptr,
         [](const Delivery& d) {
             EXPECT_EQ(status_of(d).status, 0);
             expect_no_conditions(status_of(d).conditions);  // ended before the conditions
         }},
        {"a flag that is a number",
         with_field(status_message(), "conditions", [](Tuple& t) { t.set_int("acceptableTemperature", 1); }),
         Kind::Status, nullptr,
         [](const Delivery& d) {
             const auto r = status_of(d);
             EXPECT_EQ(r.conditions.acceleratingVoltage, 40.0);
             EXPECT_TRUE(r.conditions.readyForAcquisition);
             EXPECT_FALSE(r.conditions.acceptableAcceleratingVoltage);  // after the failing flag
         }},
        {"spectrum", spectrum, Kind::Spectrum, "spectrum",
         [](const Delivery& d) {
             EXPECT_EQ(spectrum_of(d).information.evChannel, 0.0);
             EXPECT_TRUE(no_channels(spectrum_of(d)));
         }},
        {"information", spectrum, Kind::Spectrum, "information",
         [](const Delivery& d) {
             EXPECT_EQ(spectrum_of(d).information.evChannel, 0.0);
             EXPECT_TRUE(no_channels(spectrum_of(d)));  // ends the counts too
         }},
        {"duration", spectrum, Kind::Spectrum, "duration",
         [&](const Delivery& d) {
             const auto r = spectrum_of(d);
             // The start date comes before the duration and is kept. The channel width comes after
             // it and stays zero.
             EXPECT_EQ(r.information.startDate, 1700000000);
             EXPECT_EQ(r.information.duration, 0);
             EXPECT_EQ(r.information.evChannel, 0.0);
             EXPECT_TRUE(channels_hold(r, data));  // the information ends on its own
         }},
        {"data", spectrum, Kind::Spectrum, "data",
         [](const Delivery& d) {
             // The information is converted before the counts, so it is complete although no
             // channel gets filled.
             expect_information(spectrum_of(d).information);
             EXPECT_TRUE(no_channels(spectrum_of(d)));
         }},
        {"data that is a number", with_field(spectrum, "spectrum", [](Tuple& t) { t.set_int("data", 5); }),
         Kind::Spectrum, nullptr,
         [](const Delivery& d) {
             expect_information(spectrum_of(d).information);
             EXPECT_TRUE(no_channels(spectrum_of(d)));
         }},
        {"detection", detection_message(), Kind::Detection, "detection",
         [](const Delivery& d) {
             EXPECT_EQ(detection_of(d).value, 0.0);
             EXPECT_EQ(detection_of(d).decision, 0);
         }},
        {"a detection that is a text",
         with_field(detection_message(), nullptr, [](Tuple& t) { t.set_astring("detection", "x"); }),
         Kind::Detection, nullptr, [](const Delivery& d) { EXPECT_EQ(detection_of(d).value, 0.0); }},
        {"sigma", detection_message(), Kind::Detection, "sigma",
         [](const Delivery& d) {
             EXPECT_EQ(detection_of(d).value, 12.5);
             EXPECT_EQ(detection_of(d).sigma, 0.0);
             EXPECT_EQ(detection_of(d).decision, 0);
         }},
    };
    for (const FailingField& c : cases) {
        SCOPED_TRACE(c.what);
        // Armed directly before the delivery, so that nothing done while the messages were built
        // can use up the fault.
        if (c.fault_at) fault::arm(fault::Op::Read, 1, c.fault_at);
        const Delivery d = deliver_one(c.message, c.kind);
        if (c.fault_at) {
            EXPECT_EQ(fault::pending(), 0u) << "the fault did not fire";
        }
        c.check(d);
        fault::reset();
    }
}

TEST_F(Notifications, ALaterRegistrationReplacesTheCallbacksTheEarlierObserverKeepsItsOwn) {
    deliver_one(status_message(), Kind::Status);
    ASSERT_EQ(zel_unregisterObserver(), 0);

    // Unregistered, the observer stays published with its callbacks.
    const AutoRef<Service> earlier = ServiceManager::auto_create()->find(kObserverClass, kObserverName);
    ASSERT_FALSE(earlier.is_empty());
    EXPECT_EQ(earlier.get(), observer_.get());
    EXPECT_EQ(deliver_to(earlier, request_with(detection_message())).status, 1);
    std::vector<Delivery> got = inbox().take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].set, 1);

    ASSERT_EQ(register_observer(kSetB), 0);
    const AutoRef<Service> later = bind_observer();
    ASSERT_FALSE(later.is_empty());
    // The earlier reference is still held, so its object exists and the two addresses can be
    // compared meaningfully. A registration publishes a new observer instead of changing the old
    // one.
    EXPECT_NE(later.get(), earlier.get());
    for (const Tuple& m : {status_message(), spectrum_message(distinct_counts(3)), detection_message()}) {
        EXPECT_EQ(deliver_to(later, request_with(m)).status, 1);
        got = inbox().take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].set, 2);
    }
}

namespace {

// Holds each spectrum callback until `expected` of them are inside at
// once (or a time-out passes), then copies the record it was handed.
class Meeting {
public:
    // Starts a new round. It has to run before the threads that will arrive are started, since it
    // sets the count back to zero.
    void expect(int n) {
        std::lock_guard<std::mutex> g(lock_);
        expected_ = n;
        inside_ = 0;
        met_ = false;
    }
    // The arrival that brings the count up to expected_ sets met_ and wakes the waiting threads.
    // Its own wait ends at once because the condition already holds, and met_ stays set until the
    // next expect(), so a thread that wakes late still gets through.
    void arrive() {
        std::unique_lock<std::mutex> g(lock_);
        if (++inside_ >= expected_) met_ = true;
        met_cv_.notify_all();
        met_cv_.wait_for(g, std::chrono::seconds(10), [&] { return met_; });
    }
    bool met() {
        std::lock_guard<std::mutex> g(lock_);
        return met_;
    }

private:
    std::mutex lock_;
    std::condition_variable met_cv_;
    int expected_ = 0;
    int inside_ = 0;
    bool met_ = false;
};

Meeting& meeting() {
    static Meeting m;
    return m;
}

// Waits first and copies second. If deliveries shared one record, another thread's counts could
// have replaced this one's during the wait, and the copy would show them. Set number 3 keeps these
// runs apart from sets A and B.
void ZEL_CALL meet_then_receive(void* record) {
    meeting().arrive();
    receive<3, Kind::Spectrum, SpectrumNotificationRecord>(record);
}

}  // namespace

TEST_F(Notifications, DeliveriesAtTheSameTimeEachFillTheirOwnRecord) {
    ASSERT_EQ(zel_unregisterObserver(), 0);
    ASSERT_EQ(register_observer({nullptr, &meet_then_receive, nullptr}), 0);
    const AutoRef<Service> observer = bind_observer();
    ASSERT_FALSE(observer.is_empty());

    constexpr int kThreads = 3;
    meeting().expect(kThreads);
    std::vector<Array<int>> data;
    for (int i = 0; i < kThreads; ++i) {
        Array<int> a;
        // Each thread gets its own length and range of values: thread 0 sends 100 counts from
        // 100000, thread 2 sends 300 counts from 300000 to 300299. Any count thus tells which
        // thread it belongs to.
        for (int k = 0; k < 100 * (i + 1); ++k) a.push_back((i + 1) * 100000 + k);
        data.push_back(a);
    }
    std::vector<std::thread> threads;
    std::vector<int32_t> status(kThreads, -100);
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // its own element of status, so no lock is needed, and the elements are read after the
        // joins. An error leaves -100 there for the check below to report.
        threads.emplace_back([&, i] {
            try {
                Tuple reply;
                status[i] = observer->call(kOnMessage, request_with(spectrum_message(data[i])), reply);
            } catch (int) {
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(meeting().met()) << "the deliveries did not overlap";
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(status[i], 1);

    const std::vector<Delivery> got = inbox().take();
    ASSERT_EQ(got.size(), std::size_t(kThreads));
    std::vector<bool> seen_data(kThreads, false);
    for (const Delivery& d : got) {
        const auto r = d.as<SpectrumNotificationRecord>();
        // The order of the runs in the inbox is not fixed, so the first count identifies the
        // sender: 300000 / 100000 - 1 = 2. The range check comes before the index is used, and
        // seen_data catches a sender that appears twice.
        const int i = r.data[0] / 100000 - 1;
        ASSERT_TRUE(i >= 0 && i < kThreads) << r.data[0];
        EXPECT_FALSE(seen_data[i]);
        seen_data[i] = true;
        EXPECT_TRUE(channels_hold(r, data[i])) << "delivery " << i << " saw another's counts";
        // The channel just after the thread's own counts must still be zero. Thread 0 ends at
        // channel 99, so in a record shared with thread 1 channel 100 could hold 200100.
        EXPECT_EQ(r.data[data[i].size()], 0) << "delivery " << i << " saw another's counts";
    }
}
