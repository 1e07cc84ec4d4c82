// A host that loads the library itself, connects to zel_test_server,
// registers the observer, has the server notify it and then ends, for the
// unload tests:
//
//   zel_unload_host <mode> <server_port> <observer_port_text>
//
// Modes: exit (main returns with the observer registered and the library
// loaded), unload (the library is unloaded first), leave (unregistered,
// then only the main thread ends: the process ends with its last thread).
// Exit status 0; 10 and up when a step failed.
#include <atomic>
#include <cstdio>
#include <string>

#include <corvane/corvane.h>

#include "rig/loaded_library.h"
#include "rig/server_process.h"
#include "zel_dotnet.h"

namespace {

using Connect = int32_t ZEL_CALL(const char*, const char*);
using Register = int32_t ZEL_CALL(const char*, const char*, zel_notification_callback, zel_notification_callback,
                                  zel_notification_callback);
using Unregister = int32_t ZEL_CALL();

std::atomic<bool> g_notified{false};
void ZEL_CALL on_status(void*) { g_notified = true; }
void ZEL_CALL on_other(void*) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s exit|unload|leave <server_port> <observer_port_text>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string port_text = argv[3];
    rig::LoadedLibrary lib;
    auto* connect = lib.get<Connect>("zel_connect");
    auto* register_observer = lib.get<Register>("zel_registerObserver");
    auto* unregister = lib.get<Unregister>("zel_unregisterObserver");
    if (!connect || !register_observer || !unregister) return 10;
    if (connect("127.0.0.1", argv[2]) != 0) return 11;
    if (register_observer("127.0.0.1", port_text.c_str(), &on_status, &on_other, &on_other) != 0) return 12;

    rig::ServerProcess server(argv[2]);
    if (!server.bound()) return 13;
    const int observer_port = std::stoi(port_text) + 1;
    if (!server.notify(rig::observer_description("127.0.0.1", observer_port), rig::status_message())) return 14;
    for (int i = 0; i < 1500 && !g_notified; ++i) nettest::sleep_ms(10);
    if (!g_notified) return 15;

    if (mode == "exit") return 0;
    if (mode == "unload") return lib.unload() ? 0 : 16;
    if (mode != "leave") return 3;
    if (unregister() != 0) return 17;
    nettest::leave_main_thread();
}
