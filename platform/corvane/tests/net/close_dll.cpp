// A library that opens an endpoint and closes it from its own unload, as
// the client library does: on Windows that close runs inside DllMain, with
// the loader lock held, and must not wait for a busy I/O thread.
#include <string>

#include "corvane/corvane.h"

#if defined(_WIN32)
#  define CLOSE_DLL_API extern "C" __declspec(dllexport)
#else
#  define CLOSE_DLL_API extern "C" __attribute__((visibility("default")))
#endif

using namespace corvane;

namespace {

// Closes the endpoint it holds when the library unloads.
struct Endpoint {
    std::string address;
    ~Endpoint() {
        if (!address.empty()) ServiceManager::auto_create()->close_endpoint(address.c_str());
    }
};
Endpoint g_endpoint;

}  // namespace

// Opens "TCPIP:127.0.0.1:<port>"; 0 when it is open.
CLOSE_DLL_API int close_dll_open(int port) {
    const std::string address = "TCPIP:127.0.0.1:" + std::to_string(port);
    if (!ServiceManager::auto_create()->open_endpoint(address.c_str())) return 1;
    g_endpoint.address = address;
    return 0;
}
