/*
 * Runs tests against either of two servers that live in this process and share one endpoint, which
 * stays open from test to test. SetUp creates both servers without publishing them; publish or
 * connect then picks one by path. Answers are scripted on both servers at once, so the same test
 * body works on either path. TearDown disconnects before it unpublishes, then clears the session
 * context and the faults so that the next test starts without them.
 */
#include "fixture.h"

#include "zel_dotnet.h"

using namespace corvane;

namespace rig {

std::string path_name(const ::testing::TestParamInfo<Path>& info) {
    return info.param == Path::Remote ? "Remote" : "InProcess";
}

int port() {
    static const int opened = [] {
        ServiceManager* manager = ServiceManager::auto_create();
        // A port that nothing else on the machine holds; the range is spread
        // by process so parallel test processes rarely collide.
        const int base = 20000 + static_cast<int>(reinterpret_cast<uintptr_t>(&opened) % 9973);
        // The highest base is 20000 + 9972 = 29972, so the last port this loop can try is 31971.
        for (int p = base; p < base + 2000; ++p) {
            const std::string address = "TCPIP:127.0.0.1:" + std::to_string(p);
            if (manager->open_endpoint(address.c_str())) return p;
        }
        // The static keeps this result too: after one failed search every later call returns 0
        // without trying again, and SetUp fails.
        return 0;
    }();
    return opened;
}

std::string port_text() { return std::to_string(port()); }

void ServerFixture::SetUp() {
    ASSERT_NE(port(), 0) << "no endpoint could be opened";
    scripted_.set(new ScriptedServer());
    local_.set(new LocalServer());
    fault::reset();
}

void ServerFixture::TearDown() {
    zel_disconnect();
    ServiceManager* manager = ServiceManager::auto_create();
    // Both are unpublished because the fixture does not keep which one a test published.
    manager->unpublish(scripted_.get());
    manager->unpublish(local_.get());
    Service::clear_session_context();
    fault::reset();
}

void ServerFixture::publish(Path path) {
    // The two server types are unrelated pointers to the conditional operator, so one side is cast
    // to the shared base and the other converts to it.
    Service* server = path == Path::Remote ? static_cast<Service*>(scripted_.get()) : local_.get();
    ASSERT_EQ(server->publish(ServiceManager::auto_create()), 0);
}

void ServerFixture::connect(Path path) {
    publish(path);
    ASSERT_EQ(zel_connect("127.0.0.1", port_text().c_str()), 0);
}

namespace {

// Scripts `operation` on both servers: `remote` sets the reply's fields,
// `direct` the in-process server's output.
template <class Remote, class Direct>
void script_both(ScriptedServer& scripted, LocalServer& local, const std::string& operation, int32_t status,
                 Remote remote, Direct direct) {
    Answer a;
    a.status = status;
    remote(a.reply);
    scripted.script(operation, a);
    LocalAnswer l;
    l.status = status;
    direct(l);
    local.script(operation, l);
}

}  // namespace

void ServerFixture::answer(const std::string& operation, int32_t status) {
    script_both(*scripted_.get(), *local_.get(), operation, status, [](Tuple&) {}, [](LocalAnswer&) {});
}

void ServerFixture::reply(const std::string& operation, const char* field, const Tuple& value, int32_t status) {
    // Capturing by reference is enough, since script_both runs both lambdas before it returns.
    script_both(*scripted_.get(), *local_.get(), operation, status, [&](Tuple& r) { r.set_tuple(field, value); },
                [&](LocalAnswer& l) { l.fill = value; });
}

void ServerFixture::reply_list(const std::string& operation, const char* field, const List<Tuple>& value,
                               int32_t status) {
    script_both(*scripted_.get(), *local_.get(), operation, status, [&](Tuple& r) { r.set_list_tuple(field, value); },
                [&](LocalAnswer& l) { l.fill_list = value; });
}

std::vector<Seen> ServerFixture::seen(Path path) const {
    std::vector<Seen> out;
    if (path == Path::Remote) {
        for (const Request& r : scripted_->requests()) {
            Tuple arguments = r.values;
            // The remote request carries its class name and the in-process arguments have none, so
            // it is cleared on the copy to make both compare alike.
            arguments.set_class_name(Symbol());
            out.push_back({r.operation, arguments});
        }
    } else {
        for (const LocalCall& c : local_->calls()) out.push_back({c.operation, c.arguments});
    }
    return out;
}

std::size_t ServerFixture::calls_received() const {
    return scripted_->requests().size() + local_->calls().size();
}

}  // namespace rig
