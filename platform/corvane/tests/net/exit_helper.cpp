// A host process that ends with endpoints open and services bound, for the
// exit tests. It tells the test server (the test process) "exiting" just
// before it ends, so the test can time the end alone.
//
//   corvane_net_exit_helper <mode> <server_port>
//
// Modes:
//   return           a callback round trip, then main returns
//   exit_in_handler  exit() from inside a call delivered to it
//   busy             main returns while a delivered call is still running
//   unload           a library that did the round trip is unloaded first
//   leave            a callback round trip, the endpoint closed, then the
//                    main thread ends alone: the process ends with its
//                    last thread, so the middleware's must have ended
//   leave_from_handler  the same, the endpoint closed by the delivered call
// Exit status 0; 10 and up when the setup itself failed.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corvane/corvane.h"
#include "support.h"

using namespace corvane;
using namespace nettest;

namespace {

std::atomic<bool> g_in_handler{false};

int tell_exiting(int server_port) {
    AutoRef<Service> s = bind_retry(echo_name(server_port), 5000);
    if (!s) return 14;
    try {
        Tuple reply;
        s->call("test.Echo.exiting", Tuple(), reply);
    } catch (int) {
        return 15;
    }
    return 0;
}

int unload(int server_port) {
    using Start = int (*)(int, int);
    void* lib = load_module("corvane_net_exit_dll");
    if (!lib) return 20;
    auto start = reinterpret_cast<Start>(module_symbol(lib, "exit_dll_start"));
    if (!start) return 21;
    const int r = start(server_port, free_port());
    if (r != 0) return 30 + r;
    if (!unload_module(lib)) return 22;
    return tell_exiting(server_port);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <mode> <server_port>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int server_port = std::atoi(argv[2]);
    corvane::init();
    if (mode == "unload") return unload(server_port);

    ServiceManager* m = ServiceManager::auto_create();
    const bool leave = mode == "leave" || mode == "leave_from_handler";
    int port = 0;
    for (int i = 0; i < 20 && !port; ++i) {
        const int p = free_port();
        if (m->open_endpoint(address(p, "0.0.0.0").c_str())) port = p;
    }
    if (!port) return 10;
    auto* observer = new Service(kObserverClass);
    observer->set_name("obs");
    observer->publish(m);
    install_observer_method();
    Observer::set_handler([&mode, &port, m](const Tuple&, Tuple&) -> int32_t {
        if (mode == "exit_in_handler") std::exit(0);
        if (mode == "leave_from_handler" && !m->close_endpoint(address(port, "0.0.0.0").c_str())) return 2;
        if (mode == "busy") {
            g_in_handler = true;
            sleep_ms(30000);
        }
        return 1;
    });
    AutoRef<Service> server = bind_retry(echo_name(server_port), 5000);
    if (!server) return 11;
    Tuple request(mode == "busy" ? "test.Echo.callback_later" : "test.Echo.callback");
    request.set_astring("observer", AString(std::string(kObserverClass) + ":obs@" + address(port)));
    Tuple reply;

    if (mode == "exit_in_handler") {
        if (tell_exiting(server_port)) return 14;
        try {
            server->call(request, reply);
        } catch (int) {
        }
        return 12;  // the handler should have ended the process
    }
    int32_t status = -1;
    try {
        status = server->call(request, reply);
    } catch (int code) {
        status = code;
    }
    if (mode == "return" || leave) {
        if (status != 1) return 13;
    } else if (mode == "busy") {
        if (status != 0) return 13;
        for (int i = 0; i < 500 && !g_in_handler; ++i) sleep_ms(10);
        if (!g_in_handler) return 16;
    } else {
        return 3;
    }
    if (!leave) return tell_exiting(server_port);  // and ends with everything open
    if (mode == "leave" && !m->close_endpoint(address(port, "0.0.0.0").c_str())) return 17;
    if (m->is_endpoint_open(address(port, "0.0.0.0").c_str())) return 18;
    if (const int r = tell_exiting(server_port)) return r;
    leave_main_thread();
}
