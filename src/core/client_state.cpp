#include "core/client_state.h"

namespace zel_dotnet {
namespace core {

ClientState::ClientState()
    : on_message(notifications::on_message_method()),
      server(),
      listening_address(std::ios::in | std::ios::out),
      service_manager(mw::ServiceManager::auto_create()),
      observer(),
      observer_description() {}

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
