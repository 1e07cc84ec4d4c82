// The library's single process-wide state, built while the library loads
// and destroyed, in reverse order, while it unloads. Before its members go,
// what the library gave the middleware is taken back (see ~ClientState). It
// is read and written without locks: the host calls the exports from one
// thread at a time.
#pragma once

#include <atomic>
#include <sstream>

#include "core/kept_tuples.h"
#include "middleware/middleware.h"
#include "notifications/observer.h"

namespace zel_dotnet {
namespace core {

struct ClientState {
    ClientState();
    // At unload, and on Linux also at exit(): withdraws the observer and
    // closes its endpoint, so that the middleware, which outlives this
    // module, never calls into it again. While Windows ends the process
    // nothing is withdrawn, since no other thread is left to call it. The
    // onMessage call method withdraws itself, last.
    ~ClientState();
    ClientState(const ClientState&) = delete;
    ClientState& operator=(const ClientState&) = delete;

    bool initialised = false;  // the middleware has been started (never cleared)
    bool connected = false;    // the last successful zel_connect has not been undone

    // Members in their order of construction; destroyed in reverse.
    __NotificationObserver_onMessage& on_message;  // made once per process, outlives the state
    mw::AutoRefBase server;                         // the bound server, or empty
    std::stringstream listening_address;            // the observer's endpoint while it is open
    mw::AutoRefBase service_manager;                // the process's service manager
    mw::AutoRefBase observer;                       // the observer service, once created
    mw::AString observer_description;               // empty: no observer registered
    // The thread's session context saved around an in-process call. Kept
    // from call to call, so that saving the same context again reuses its
    // storage; `saving` while a call holds it (a call made from within the
    // server's operation saves into a tuple of its own).
    mw::Tuple saved_context;
    std::atomic<bool> saving{false};
    // The operations' tuples, kept for their storage.
    KeptTuples kept;
};

ClientState& client_state();

// The kept answer tuple, leased for one export's operation and emptied as a
// new `Wrapper` (a record's tuple class) would be.
template <class Wrapper>
class KeptAnswer {
public:
    KeptAnswer() : lease_(client_state().kept.answer, client_state().kept.answering) {
        empty_kept(lease_.get(), Wrapper::class_symbol());
    }
    mw::Tuple& get() noexcept { return lease_.get(); }

private:
    Lease<mw::Tuple> lease_;
};

// Run first by every export: starts the middleware on the first call.
void first_call_startup();

}  // namespace core
}  // namespace zel_dotnet
