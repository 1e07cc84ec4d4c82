// The service manager: endpoints, published services, bind resolution, the
// address syntax, and the fault points of these operations.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>
// One spelling of the process id call for both platforms, used by base_port.
#define test_getpid _getpid
#else
#include <unistd.h>
#define test_getpid getpid
#endif

#include "corvane/corvane.h"
#include "corvane/fault.h"
#include "thrown_code.h"

using namespace corvane;

namespace {

// The class and service name most tests publish under. The bind texts in BindResolution spell this
// pair out literally, so a change here has to be made there too.
constexpr const char* kClass = "com.sarvel.zel.ZELServer";
constexpr const char* kName = "zel_server";

// Ports chosen per process, so that test processes running side by side do
// not meet when a network transport really listens on them.
int base_port() {
    // Gives each process a block of 16 ports, enough for eight tests with two ports each. Process
    // id 1234 leaves 484, so the block starts at 20000 + 484 * 16 = 27744. The highest block
    // starts at 31984 and ends at 31999. Process ids that differ by a multiple of 750 share a
    // block.
    static const int base = 20000 + static_cast<int>(test_getpid() % 750) * 16;
    return base;
}

// `pattern` with "{P}" replaced by p and "{Q}" by q.
std::string fill(const char* pattern, int p, int q) {
    std::string s(pattern);
    // Each turn replaces one three-character mark. The loop ends because the digits put in can
    // never form a new mark.
    for (std::size_t at; (at = s.find("{P}")) != std::string::npos;) s.replace(at, 3, std::to_string(p));
    for (std::size_t at; (at = s.find("{Q}")) != std::string::npos;) s.replace(at, 3, std::to_string(q));
    return s;
}

// Puts the parts together without checking them. The host may itself hold colons, since the parser
// splits at the last one.
std::string address(const char* host, int port) {
    return std::string("TCPIP:") + host + ":" + std::to_string(port);
}

// A service that counts its own destruction.
class ProbeService : public Service {
public:
    // Keeps the pointer to the caller's counter, which therefore has to outlive the service.
    ProbeService(const char* class_name, const char* name, int* deleted)
        : Service(class_name), deleted_(deleted) {
        set_name(name);
    }
    // Counts in the test's own variable, so the result can still be read once the object is gone.
    ~ProbeService() override { ++*deleted_; }

private:
    int* deleted_;
};

// Works on the one manager of the process, so whatever a test leaves open or published would be
// seen by the next. The helpers open and publish note what they did, and TearDown takes it back.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fault::reset();
        Service::clear_session_context();
        static int next = 0;
        // With a base of 27744 the third test gets 27748 and 27749. The ninth is back at the first
        // pair, which works because the endpoints of the earlier test were closed.
        port_ = base_port() + (next++ % 8) * 2;  // port_ and port_ + 1 are this test's
    }
    void TearDown() override {
        // Goes first: a fault still armed on closing an endpoint would otherwise raise in the
        // cleanup below.
        fault::reset();
        // The answers are ignored here and in the next loop. A test may have closed or withdrawn
        // some of these itself, and a repeat just returns false.
        for (const auto& a : opened_) manager_->close_endpoint(a.c_str());
        for (const auto& s : published_) manager_->unpublish(s.get());
        Service::clear_session_context();
    }

    bool open(const std::string& a) {
        const bool ok = manager_->open_endpoint(a.c_str());
        // Notes the address after a success only, so an address that was refused is not closed
        // later.
        if (ok) opened_.push_back(a);
        return ok;
    }
    AutoRef<Service> publish(const char* class_name, const char* name) {
        AutoRef<Service> s(new Service(class_name));
        s->set_name(name);
        EXPECT_EQ(s->publish(manager_), 0);
        // Holds a reference until the fixture is destroyed, so TearDown passes a live pointer to
        // unpublish even after the manager has dropped its own.
        published_.push_back(s);
        return s;
    }

    ServiceManager* manager_ = ServiceManager::auto_create();
    int port_ = 0;
    std::vector<std::string> opened_;
    std::vector<AutoRef<Service>> published_;
};

// ---- addresses ---------------------------------------------------------------

TEST(Address, ParsesTheHostUpToTheLastColonAndADecimalPort) {
    // The scheme is cut off first and the rest is split at its last colon: "TCPIP:::1:5000" leaves
    // "::1:5000", which gives host "::1" and port 5000. The port is plain digits from 1 to 65535,
    // with no sign, blank or trailing letter. The twenty-digit port does not fit in 64 bits, so it
    // must be refused and not wrap round to a valid number.
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"TCPIP:127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"TCPIP:0.0.0.0:1", true, "0.0.0.0", 1},
        {"TCPIP:localhost:65535", true, "localhost", 65535},
        {"TCPIP:::1:5000", true, "::1", 5000},
        {"TCPIP:a:b:7", true, "a:b", 7},
        {"TCPIP:h:0", false, "", 0},
        {"TCPIP:h:65536", false, "", 0},
        {"TCPIP:h:99999999999999999999", false, "", 0},
        {"TCPIP:h:-1", false, "", 0},
        {"TCPIP:h:+1", false, "", 0},
        {"TCPIP:h: 1", false, "", 0},
        {"TCPIP:h:1 ", false, "", 0},
        {"TCPIP:h:5a", false, "", 0},
        {"TCPIP:h:", false, "", 0},
        {"TCPIP::80", false, "", 0},
        {"TCPIP:h", false, "", 0},
        {"TCPIP:", false, "", 0},
        {"TCPIP", false, "", 0},
        {"UDP:h:80", false, "", 0},
        {" TCPIP:h:80", false, "", 0},
        {"", false, "", 0},
        {nullptr, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        Address a;
        ASSERT_EQ(parse_address(c.text, a), c.ok);
        // For a refused text the contents of the Address are not checked, so callers cannot rely
        // on them.
        if (!c.ok) continue;
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
}

TEST(Address, LoopbackHosts) {
    // Loopback means "localhost" in any letter case, "::1", or four decimal parts from 0 to 255 of
    // which the first is 127. Nothing is trimmed or resolved: a trailing blank or dot makes the
    // host an ordinary one.
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {
        {"localhost", true},     {"LocalHost", true},      {"127.0.0.1", true},
        {"127.1.2.3", true},     {"127.255.255.255", true}, {"127.000.0.1", true},
        {"::1", true},           {"128.0.0.1", false},     {"0.0.0.0", false},
        {"127.0.0.256", false},  {"127.0.0", false},       {"127.0.0.1.1", false},
        {"127..0.1", false},     {"127.0.0.", false},      {"127.0.0.-1", false},
        {"1127.0.0.1", false},   {"127.0.0.1 ", false},    {"localhost.", false},
        {"localhos", false},     {"::2", false},           {"", false},
        {"10.0.0.1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_loopback_host(c.host), c.loopback) << '"' << c.host << '"';
}

// ---- endpoints ---------------------------------------------------------------

TEST_F(ManagerTest, EndpointRules) {
    enum Action { Open, Close, IsOpen };
    struct Step {
        Action action;
        const char* address;  // "{P}" and "{Q}" stand for this test's ports; null: a null text
        bool answer;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"null text", {{Open, nullptr, false}, {Close, nullptr, false}, {IsOpen, nullptr, false}}},
        {"empty text", {{Open, "", false}}},
        {"no port", {{Open, "TCPIP:127.0.0.1", false}}},
        {"empty port", {{Open, "TCPIP:127.0.0.1:", false}}},
        {"empty host", {{Open, "TCPIP::{P}", false}}},
        {"other scheme", {{Open, "UDP:127.0.0.1:{P}", false}}},
        {"port 0", {{Open, "TCPIP:127.0.0.1:0", false}}},
        {"port 65536", {{Open, "TCPIP:127.0.0.1:65536", false}}},
        {"port -1", {{Open, "TCPIP:127.0.0.1:-1", false}}},
        {"port 5a", {{Open, "TCPIP:127.0.0.1:5a", false}}},
        {"port with a blank", {{Open, "TCPIP:127.0.0.1: {P}", false}}},
        {"opens and closes",
         {{Open, "TCPIP:127.0.0.1:{P}", true},
          {IsOpen, "TCPIP:127.0.0.1:{P}", true},
          {Close, "TCPIP:127.0.0.1:{P}", true},
          {IsOpen, "TCPIP:127.0.0.1:{P}", false}}},
        {"already open",
         {{Open, "TCPIP:localhost:{P}", true},
          {Open, "TCPIP:localhost:{P}", false},
          {Open, "TCPIP:LocalHost:{P}", false},
          {IsOpen, "TCPIP:LOCALHOST:{P}", true}}},
        {"same port on another host",
         {{Open, "TCPIP:127.0.0.1:{P}", true},
          {Open, "TCPIP:127.0.0.2:{P}", true},
          {Close, "TCPIP:127.0.0.2:{P}", true},
          {IsOpen, "TCPIP:127.0.0.1:{P}", true}}},
        {"close of a never-opened address",
         {{Close, "TCPIP:127.0.0.1:{P}", false},
          {Open, "TCPIP:127.0.0.1:{P}", true},
          {Close, "TCPIP:127.0.0.1:{Q}", false},
          {Close, "TCPIP:127.0.0.3:{P}", false},
          {IsOpen, "TCPIP:127.0.0.1:{P}", true}}},
        {"reopen after close",
         {{Open, "TCPIP:127.0.0.1:{P}", true},
          {Close, "TCPIP:127.0.0.1:{P}", true},
          {Close, "TCPIP:127.0.0.1:{P}", false},
          {Open, "TCPIP:127.0.0.1:{P}", true},
          {IsOpen, "TCPIP:127.0.0.1:{P}", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const std::string text = s.address ? fill(s.address, port_, port_ + 1) : std::string();
            // A null address stays null instead of becoming an empty text, because the two are
            // separate cases.
            const char* a = s.address ? text.c_str() : nullptr;
            SCOPED_TRACE("step " + std::to_string(i) + ": " + (a ? text : "(null)"));
            switch (s.action) {
            case Open: {
                const bool ok = manager_->open_endpoint(a);
                // Noted at once, so that the endpoint is closed even when the case does not close
                // it.
                if (ok) opened_.push_back(text);
                EXPECT_EQ(ok, s.answer);
                break;
            }
            case Close: EXPECT_EQ(manager_->close_endpoint(a), s.answer); break;
            case IsOpen: EXPECT_EQ(manager_->is_endpoint_open(a), s.answer); break;
            }
        }
        // Lets the next case start with nothing open, since all the cases use the same two ports.
        // Addresses the steps have closed already just answer false.
        for (const auto& a : opened_) manager_->close_endpoint(a.c_str());
        opened_.clear();
        EXPECT_TRUE(manager_->endpoints().empty());
    }
}

TEST_F(ManagerTest, EndpointsListsTheOpenAddresses) {
    ASSERT_TRUE(open(address("127.0.0.1", port_)));
    ASSERT_TRUE(open(address("localhost", port_ + 1)));
    // Vectors compare in order. Here the order of opening and the order of the texts are the same,
    // so the test does not settle which of the two the manager follows.
    const std::vector<std::string> expected = {address("127.0.0.1", port_), address("localhost", port_ + 1)};
    EXPECT_EQ(manager_->endpoints(), expected);
    ASSERT_TRUE(manager_->close_endpoint(address("127.0.0.1", port_).c_str()));
    EXPECT_EQ(manager_->endpoints(), std::vector<std::string>{address("localhost", port_ + 1)});
}

// ---- the process manager -----------------------------------------------------

TEST_F(ManagerTest, TheProcessManagerIsOneAndOutlivesEveryReference) {
    EXPECT_EQ(ServiceManager::auto_create(), manager_);
    {
        // Takes the count up with a reference and a copy of it, then down again, once through set_
        // and once at the end of the scope. The manager must not be deleted when the last of these
        // goes.
        AutoRefBase a(manager_);
        AutoRefBase b(a);
        a.set_(nullptr);
    }
    // Counted references came and went; the manager still works.
    EXPECT_GE(manager_->ref_count(), 1);
    ASSERT_TRUE(open(address("127.0.0.1", port_)));
    EXPECT_TRUE(manager_->is_endpoint_open(address("127.0.0.1", port_).c_str()));

    manager_->serve_any_peer(true);
    EXPECT_TRUE(manager_->serves_any_peer());
    // The flag sits on the shared manager, so it is left off for the tests that follow.
    manager_->serve_any_peer(false);
    EXPECT_FALSE(manager_->serves_any_peer());
}

// ---- published services ------------------------------------------------------

TEST_F(ManagerTest, PublishingTheSamePairReplacesAndReleasesTheOld) {
    int first_deleted = 0, second_deleted = 0;
    // Plain pointers on purpose: no AutoRef holds these services, so the manager's reference is
    // the one that keeps them alive, and losing it deletes them.
    auto* first = new ProbeService(kClass, kName, &first_deleted);
    auto* second = new ProbeService(kClass, kName, &second_deleted);
    EXPECT_EQ(first->publish(manager_), 0);
    EXPECT_EQ(first->ref_count(), 1);  // the manager's reference only
    EXPECT_EQ(second->publish(manager_), 0);
    // Replacing the entry released the last reference to the first service, so `first` may not be
    // used from here on.
    EXPECT_EQ(first_deleted, 1);
    EXPECT_EQ(manager_->find(kClass, kName).get(), second);

    // Publishing the object that is already there must not release it before taking the new
    // reference: the count would go from 1 to 0 and delete the service being published.
    EXPECT_EQ(second->publish(manager_), 0);  // again: kept, not released
    EXPECT_EQ(second_deleted, 0);
    EXPECT_EQ(second->ref_count(), 1);

    EXPECT_TRUE(manager_->unpublish(second));
    // `second` is gone as well by now. The counter is the test's own variable and can still be
    // read.
    EXPECT_EQ(second_deleted, 1);
    EXPECT_TRUE(manager_->find(kClass, kName).is_empty());
}

TEST_F(ManagerTest, ServicesAreKeyedByClassAndServiceName) {
    // The three services differ from one another in the class, the name or both, so a lookup that
    // ignored one part would return the wrong one.
    const AutoRef<Service> a = publish(kClass, kName);
    const AutoRef<Service> b = publish(kClass, "other_name");
    const AutoRef<Service> c = publish("com.sarvel.zel.Other", kName);
    EXPECT_EQ(manager_->find(kClass, kName).get(), a.get());
    EXPECT_EQ(manager_->find(kClass, "other_name").get(), b.get());
    EXPECT_EQ(manager_->find("com.sarvel.zel.Other", kName).get(), c.get());
    EXPECT_TRUE(manager_->find(kClass, "missing").is_empty());
    EXPECT_TRUE(manager_->find(nullptr, kName).is_empty());
    EXPECT_TRUE(manager_->find(kClass, nullptr).is_empty());
    EXPECT_TRUE(manager_->find(nullptr, nullptr).is_empty());

    // The count is compared with its earlier value because the test and published_ hold references
    // of their own.
    const long refs = b->ref_count();
    EXPECT_TRUE(manager_->unpublish(b.get()));
    EXPECT_EQ(b->ref_count(), refs - 1);  // the manager's reference was released
    // Withdrawing again answers false, as does a null service.
    EXPECT_FALSE(manager_->unpublish(b.get()));
    EXPECT_FALSE(manager_->unpublish(nullptr));
    EXPECT_TRUE(manager_->find(kClass, "other_name").is_empty());
    EXPECT_EQ(manager_->find(kClass, kName).get(), a.get());
}

TEST_F(ManagerTest, PublishNeedsAManagerAndAService) {
    AutoRef<Service> s(new Service(kClass));
    s->set_name(kName);
    // The cast selects the overload that takes a pointer. The next line goes through the one that
    // takes a reference, with an empty reference.
    EXPECT_LT(s->publish(static_cast<ServiceManager*>(nullptr)), 0);
    EXPECT_LT(s->publish(AutoRefBase()), 0);
    EXPECT_LT(manager_->publish(nullptr), 0);
    EXPECT_TRUE(manager_->find(kClass, kName).is_empty());

    const AutoRefBase manager_ref(manager_);
    EXPECT_EQ(s->publish(manager_ref), 0);
    // Added by hand, since this test does not go through the fixture's publish, so that TearDown
    // withdraws it.
    published_.push_back(s);
    EXPECT_EQ(manager_->find(kClass, kName).get(), s.get());
}

TEST_F(ManagerTest, UnpublishFindsARenamedService) {
    const AutoRef<Service> s = publish(kClass, kName);
    // The manager still has the service under the old name. A withdrawal that looked under the
    // service's present name would miss the entry and leave it published.
    s->set_name("renamed");
    const long refs = s->ref_count();
    EXPECT_TRUE(manager_->unpublish(s.get()));
    EXPECT_TRUE(manager_->find(kClass, kName).is_empty());
    EXPECT_EQ(s->ref_count(), refs - 1);
}

TEST_F(ManagerTest, FindWhilePublishingOnAnotherThread) {
    // Another thread looks services up while this one publishes and
    // withdraws them, as a transport's I/O thread does.
    std::atomic<bool> done{false};
    std::atomic<long> wrong{0};
    std::thread reader([&] {
        // Stops at the flag or after two million lookups, whichever comes first.
        for (long i = 0; i < 2000000 && !done.load(); ++i) {
            // The lookup returns a counted reference, which keeps the service alive while its name
            // is read, even if the other thread withdraws or replaces it meanwhile.
            AutoRef<Service> s = manager_->find(kClass, kName);
            if (s && s->name() != kName) ++wrong;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        AutoRef<Service> s(new Service(kClass));
        s->set_name(kName);
        EXPECT_EQ(s->publish(manager_), 0);
        // Odd turns withdraw the service, even turns leave it for the next publish to replace, so
        // the reader meets both ways of removal. The last turn is 1999, an odd one, so nothing is
        // left published at the end.
        if (i % 2) { EXPECT_TRUE(manager_->unpublish(s.get())); }
    }
    done = true;
    // Joined before the result is read, so that the last lookups are included.
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(manager_->find(kClass, kName).is_empty());
}

// ---- bind --------------------------------------------------------------------

TEST_F(ManagerTest, BindResolution) {
    enum Expect {
        Local,     // the published service
        NotLocal,  // none of this process's services (a transport may answer with a proxy)
        Empty,     // nothing at all: the name never reaches a transport
    };
    const struct {
        const char* what;
        const char* endpoint_host;  // opened at port P for the case; null: none
        bool closed;                // closed again before the bind
        const char* published;      // service name published under kClass; null: none
        const char* name;           // "{P}" is P, "{Q}" is P + 1; null: a null text
        Expect expect;
    } cases[] = {
        {"exact host", "127.0.0.1", false, kName, "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:{P}", Local},
        {"host in another case", "localhost", false, kName,
         "com.sarvel.zel.ZELServer:zel_server@TCPIP:LocalHost:{P}", Local},
        {"0.0.0.0 answers localhost", "0.0.0.0", false, kName,
         "com.sarvel.zel.ZELServer:zel_server@TCPIP:localhost:{P}", Local},
        {"0.0.0.0 answers 127.0.0.1", "0.0.0.0", false, kName,
         "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:{P}", Local},
        {"0.0.0.0 answers 127.1.2.3", "0.0.0.0", false, kName,
         "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.1.2.3:{P}", Local},
        {"0.0.0.0 answers ::1", "0.0.0.0", false, kName, "com.sarvel.zel.ZELServer:zel_server@TCPIP:::1:{P}",
         Local},
        {"loopback endpoint, other loopback name", "127.0.0.1", false, kName,
         "com.sarvel.zel.ZELServer:zel_server@TCPIP:localhost:{P}", Local},
        {"loopback endpoint, other loopback address", "127.0.0.1", false, kName,
         "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.2:{P}", Local},
        {"service name holding a colon", "127.0.0.1", false, "zel:server",
         "com.sarvel.zel.ZELServer:zel:server@TCPIP:127.0.0.1:{P}", Local},
        {"wrong port", "127.0.0.1", false, kName, "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:{Q}",
         NotLocal},
        {"wrong class", "127.0.0.1", false, kName, "com.sarvel.zel.Other:zel_server@TCPIP:127.0.0.1:{P}",
         NotLocal},
        {"wrong service name", "127.0.0.1", false, kName,
         "com.sarvel.zel.ZELServer:other_server@TCPIP:127.0.0.1:{P}", NotLocal},
        {"unpublished", "127.0.0.1", false, nullptr, "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:{P}",
         NotLocal},
        {"closed endpoint", "127.0.0.1", true, kName, "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:{P}",
         NotLocal},
        {"no endpoint", nullptr, false, kName, "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:{P}",
         NotLocal},
        {"no '@'", "127.0.0.1", false, kName, "com.sarvel.zel.ZELServer:zel_serverTCPIP:127.0.0.1:{P}", Empty},
        {"no class", "127.0.0.1", false, kName, ":zel_server@TCPIP:127.0.0.1:{P}", Empty},
        {"no service name", "127.0.0.1", false, kName, "com.sarvel.zel.ZELServer:@TCPIP:127.0.0.1:{P}", Empty},
        {"no address", "127.0.0.1", false, kName, "com.sarvel.zel.ZELServer:zel_server@", Empty},
        {"'@' before the first ':'", "127.0.0.1", false, kName, "com.sarvel.zel.ZELServer@TCPIP:127.0.0.1:{P}",
         Empty},
        {"empty host and port", "127.0.0.1", false, kName, "com.sarvel.zel.ZELServer:zel_server@TCPIP::", Empty},
        {"port out of range", "127.0.0.1", false, kName,
         "com.sarvel.zel.ZELServer:zel_server@TCPIP:127.0.0.1:70000", Empty},
        {"empty text", "127.0.0.1", false, kName, "", Empty},
        {"null text", "127.0.0.1", false, kName, nullptr, Empty},
    };
    // Decoys under empty class and service names: a parser that lets an
    // empty part through would find them.
    const AutoRef<Service> no_class = publish("", kName);
    const AutoRef<Service> no_name = publish(kClass, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AutoRef<Service> target;
        if (c.published) target = publish(kClass, c.published);
        const std::string endpoint = c.endpoint_host ? address(c.endpoint_host, port_) : std::string();
        if (c.endpoint_host) {
            ASSERT_TRUE(open(endpoint));
            // The endpoint has been open once, so this case shows that closing it really ends
            // local resolution.
            if (c.closed) { ASSERT_TRUE(manager_->close_endpoint(endpoint.c_str())); }
        }
        const std::string name = c.name ? fill(c.name, port_, port_ + 1) : std::string();

        // Taken before the bind, because the fixture, the manager and `target` already account for
        // several references.
        const long refs_before = target ? target->ref_count() : 0;
        AutoRefBase ref = Service::bind(c.name ? name.c_str() : nullptr);
        const RefObject* got = ref.get_();
        switch (c.expect) {
        case Local:
            ASSERT_FALSE(target.is_empty());
            EXPECT_EQ(got, target.get());
            EXPECT_EQ(target->ref_count(), refs_before + 1);  // the bound reference counts
            break;
        case NotLocal:
            // Both an empty answer and a proxy pass, depending on what the transport does. The
            // decoys are ruled out along with the target.
            EXPECT_FALSE(got && (got == target.get() || got == no_class.get() || got == no_name.get()));
            if (got) {
                const auto* s = dynamic_cast<const Service*>(got);
                ASSERT_NE(s, nullptr);
                EXPECT_TRUE(s->is_proxy());
            }
            break;
        case Empty: EXPECT_TRUE(ref.is_empty()); break;
        }
        // Lets go of the bound service or proxy before the endpoint is closed and the target
        // withdrawn.
        ref.set_(nullptr);
        if (c.endpoint_host && !c.closed) { EXPECT_TRUE(manager_->close_endpoint(endpoint.c_str())); }
        // The endpoint is closed at this point, so the note made by open is dropped and does not
        // pile up over the cases.
        opened_.clear();
        if (target) {
            EXPECT_TRUE(manager_->unpublish(target.get()));
            // Removes just the target, which publish appended last. The two decoys were added
            // before the loop and stay for the cases to come.
            published_.pop_back();
        }
    }
}

// ---- fault points ------------------------------------------------------------

// For each operation: the second occurrence after arming raises the armed
// code and changes nothing; the first and third work.
TEST_F(ManagerTest, FaultPointsRaiseOnTheNthOccurrenceAndChangeNothing) {
    constexpr int32_t kCode = -4242;
    const std::string ep = address("127.0.0.1", port_);
    const std::string other = address("127.0.0.1", port_ + 1);
    ASSERT_TRUE(open(ep));
    // Entered directly and not through open, since it is not open yet. Closing it at tear-down is
    // harmless if it never was.
    opened_.push_back(other);  // closed at tear-down should a case leave it open
    const AutoRef<Service> server = publish(kClass, kName);
    const std::string name = std::string(kClass) + ":" + kName + "@" + ep;

    AutoRefBase bound;
    AutoRef<Service> fresh(new Service("test.corvane.Fresh"));
    fresh->set_name("fresh");
    int handled = 0;
    // Answers the ping call of kClass. It leaves two traces, the count and the "pong" field, so
    // that the case can tell whether the handler ran and whether the reply was filled.
    struct Counter : Service::CallMethod {
        explicit Counter(int* n) : CallMethod(kClass, "com.sarvel.zel.ZELServer.ping"), n_(n) {}
        int32_t invoke(AutoRef<Service>, const Tuple&, Tuple& reply) override {
            ++*n_;
            reply.set_int("pong", 1);
            return 0;
        }
        int* n_;
    } counter(&handled);
    Tuple reply;

    // `act` runs three times for each case and `effect` and `undo` go with it. Init changes
    // nothing that can be looked at here, so it has neither. The undo steps use a different
    // operation from the one being tested, such as closing after an open, so they do not add to
    // its count.
    const struct {
        const char* what;
        fault::Op op;
        std::function<void()> act;
        std::function<bool()> effect;  // whether the operation's effect is in place
        std::function<void()> undo;
    } cases[] = {
        {"bind", fault::Op::Bind, [&] { bound = Service::bind(name.c_str()); },
         [&] { return bound.get_() == server.get(); }, [&] { bound.set_(nullptr); }},
        {"call", fault::Op::Call,
         [&] { EXPECT_EQ(server->call(Tuple("com.sarvel.zel.ZELServer.ping"), reply), 0); },
         [&] { return handled == 1 && reply.has("pong"); },
         [&] {
             // Back to zero, because the effect asks for exactly one handled call per run.
             handled = 0;
             reply.clear();
         }},
        {"open endpoint", fault::Op::OpenEndpoint, [&] { manager_->open_endpoint(other.c_str()); },
         [&] { return manager_->is_endpoint_open(other.c_str()); },
         [&] { EXPECT_TRUE(manager_->close_endpoint(other.c_str())); }},
        {"close endpoint", fault::Op::CloseEndpoint, [&] { manager_->close_endpoint(ep.c_str()); },
         [&] { return !manager_->is_endpoint_open(ep.c_str()); },
         [&] { EXPECT_TRUE(manager_->open_endpoint(ep.c_str())); }},
        {"publish", fault::Op::Publish, [&] { fresh->publish(manager_); },
         [&] { return manager_->find("test.corvane.Fresh", "fresh").get() == fresh.get(); },
         [&] { EXPECT_TRUE(manager_->unpublish(fresh.get())); }},
        {"init", fault::Op::Init, [&] { EXPECT_EQ(init(), 0); }, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the setup and the earlier cases have counted, so that the count checked at
        // the end belongs to this case alone.
        fault::reset();
        fault::arm(c.op, 2, nullptr, kCode);
        c.act();
        if (c.effect) {
            EXPECT_TRUE(c.effect());
            // Without this the check after the raising run would still see the effect of the first
            // run.
            c.undo();
        }
        // The second run raises the armed code. The expectations inside some of the actions are
        // not reached then, as the exception leaves first.
        EXPECT_EQ(thrown_code(c.act), kCode);
        if (c.effect) { EXPECT_FALSE(c.effect()); }
        EXPECT_EQ(fault::pending(), 0u);
        // The fault has been used up, so the same action works again.
        c.act();
        if (c.effect) {
            EXPECT_TRUE(c.effect());
            c.undo();
        }
        // Two runs that worked and the one that raised.
        EXPECT_EQ(fault::count(c.op), 3u);
    }
}

}  // namespace
