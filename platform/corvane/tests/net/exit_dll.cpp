// A library that uses corvane and is unloaded while its endpoint is open
// and its services bound, as a host unloads the client library. Its static
// objects hold the references and the call method, and go at unload.
#include <chrono>
#include <string>
#include <thread>

#include "corvane/corvane.h"

#if defined(_WIN32)
#  define EXIT_DLL_API extern "C" __declspec(dllexport)
#else
#  define EXIT_DLL_API extern "C" __attribute__((visibility("default")))
#endif

using namespace corvane;

namespace {

class OnMessage : public Service::CallMethod {
public:
    OnMessage() : CallMethod("test.Observer", "test.Observer.onMessage") {}
    int32_t invoke(AutoRef<Service>, const Tuple&, Tuple&) override { return 1; }
};

OnMessage g_on_message;
AutoRef<Service> g_server;
AutoRef<Service> g_observer;

std::string address(int port, const char* host) { return std::string("TCPIP:") + host + ":" + std::to_string(port); }

}  // namespace

// Opens an observer endpoint on `observer_port`, binds the test service at
// `server_port` and has it call the observer back. 0 when all went well.
EXIT_DLL_API int exit_dll_start(int server_port, int observer_port) {
    ServiceManager* m = ServiceManager::auto_create();
    if (!m->open_endpoint(address(observer_port, "0.0.0.0").c_str())) return 1;
    g_observer.set(new Service("test.Observer"));
    g_observer->set_name("obs");
    g_observer->publish(m);
    const std::string name = "test.Echo:echo@" + address(server_port, "127.0.0.1");
    for (int i = 0; i < 100 && !g_server; ++i) {
        AutoRefBase ref = Service::bind(name.c_str());
        g_server.set(dynamic_cast<Service*>(ref.get_()));
        if (!g_server) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!g_server) return 2;
    Tuple request("test.Echo.callback");
    request.set_astring("observer", AString("test.Observer:obs@" + address(observer_port, "127.0.0.1")));
    Tuple reply;
    try {
        return g_server->call(request, reply) == 1 ? 0 : 3;
    } catch (int) {
        return 4;
    }
}
