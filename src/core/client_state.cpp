#include "core/client_state.h"

#if defined(_WIN32)
#  include <windows.h>
#endif

#include "notifications/registration.h"

namespace zel_dotnet {
namespace core {

namespace {

// True while Windows ends the process: every other thread is gone already,
// nothing can call this module again, and a lock that a vanished thread
// held would never come free.
bool process_ending() {
#if defined(_WIN32)
    using Fn = BOOLEAN(WINAPI*)();
    const Fn fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
    return fn && fn();
#else
    return false;
#endif
}

}  // namespace

ClientState::ClientState()
    : on_message(notifications::on_message_method()),
      server(),
      listening_address(std::ios::in | std::ios::out),
      service_manager(mw::ServiceManager::auto_create()),
      observer(),
      observer_description() {}

ClientState::~ClientState() {
    if (!process_ending()) notifications::withdraw_locally(*this);
}

namespace {
// Built while the library loads, before any export can run.
ClientState g_state;
}  // namespace

ClientState& client_state() { return g_state; }

void first_call_startup() {
    ClientState& s = g_state;
    if (s.initialised) return;
    mw::start();
    s.initialised = true;
    notifications::on_message_method();  // made at load already: finds it
}

}  // namespace core
}  // namespace zel_dotnet
