// The scripted server in a process of its own, reached over TCP as a remote
// server is. Besides the server's operations it answers three test requests:
//  - "rig.Control.script": answer the operation "operation" from now on with
//    "status" and the reply fields of "reply" (or raise "raise" if present);
//  - "rig.Control.requests": the reply's "requests" lists every request
//    received so far (owned copies, class names included);
//  - "rig.Control.notify": bind the observer of "description" (as a server
//    does with a registered description) and deliver "message" to it, from
//    the main thread, after this request has been answered;
//  - "rig.Control.notified": the reply's "statuses" holds what each
//    delivery answered so far (an unbound observer answers -1);
//  - "rig.Control.shutdown": the process ends.
//
//   zel_test_server <port>
//
// It serves any peer, as a server does. Exit status 0, or 3 when the
// endpoint cannot be opened.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <corvane/corvane.h>

#include "scripted_server.h"

using namespace corvane;

namespace {

std::atomic<bool> g_shutdown{false};

// Notifications to deliver, and what the deliveries answered.
struct Notification {
    std::string description;
    Tuple message;
};
std::mutex g_lock;
std::vector<Notification> g_pending;
Array<int> g_statuses;

void deliver_pending() {
    std::vector<Notification> pending;
    {
        std::lock_guard<std::mutex> g(g_lock);
        pending.swap(g_pending);
    }
    for (const Notification& n : pending) {
        int32_t status = -1;
        const std::string name = "com.sarvel.zel.NotificationObserver:" + n.description;
        AutoRefBase observer = Service::bind(name.c_str());
        if (!observer.is_empty()) {
            Tuple request, reply;
            request.set_tuple("message", n.message);
            try {
                status = static_cast<Service*>(observer.get_())
                             ->call("com.sarvel.zel.NotificationObserver.onMessage", request, reply);
            } catch (int code) {
                status = code;
            }
        }
        std::lock_guard<std::mutex> g(g_lock);
        g_statuses.push_back(status);
    }
}

class NetScriptedServer : public rig::ScriptedServer {
public:
    int32_t do_call(const Tuple& request, Tuple& reply, const Tuple& context) override {
        const std::string cls = request.class_name().str();
        if (cls == "rig.Control.script") {
            AString operation;
            request.get_astring("operation", operation);
            rig::Answer a;
            a.status = request.get_int("status", 0);
            request.get_tuple("reply", a.reply);
            if (request.has("raise")) a.raise = request.get_int("raise", 0);
            script(operation.str(), a);
            return 0;
        }
        if (cls == "rig.Control.requests") {
            List<Tuple>& out = reply.set_list_tuple("requests");
            for (const rig::Request& r : requests()) out.push_back(r.values);
            return 0;
        }
        if (cls == "rig.Control.notify") {
            Notification n;
            AString description;
            request.get_astring("description", description);
            n.description = description.str();
            request.get_tuple("message", n.message);
            std::lock_guard<std::mutex> g(g_lock);
            g_pending.push_back(std::move(n));
            return 0;
        }
        if (cls == "rig.Control.notified") {
            std::lock_guard<std::mutex> g(g_lock);
            reply.set_array_int("statuses", g_statuses);
            return 0;
        }
        if (cls == "rig.Control.shutdown") {
            g_shutdown = true;
            return 0;
        }
        return ScriptedServer::do_call(request, reply, context);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <port>\n", argv[0]);
        return 2;
    }
    corvane::init();
    ServiceManager* manager = ServiceManager::auto_create();
    manager->serve_any_peer(true);
    AutoRef<NetScriptedServer> server(new NetScriptedServer());
    server->publish(manager);
    const std::string address = std::string("TCPIP:127.0.0.1:") + argv[1];
    if (!manager->open_endpoint(address.c_str())) {
        std::fprintf(stderr, "zel_test_server: cannot open %s\n", address.c_str());
        return 3;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!g_shutdown && std::chrono::steady_clock::now() < end) {
        deliver_pending();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the shutdown reply goes out
    manager->close_endpoint(address.c_str());
    return 0;
}
