// The observer's registration: the local observer service with the host's
// three callbacks, its listening endpoint, and its description handed to
// the server; behind zel_registerObserver and zel_unregisterObserver.
#pragma once

#include <cstdint>
#include <string>

#include "api/zel_dotnet.h"

namespace zel_dotnet {
namespace core {
struct ClientState;
}
namespace notifications {

// zel_registerObserver whole, guard included (nothing is thrown): 0
// registered; 1 not registered, with nothing left open; 2 registered
// locally only.
int32_t register_observer(const char* host, const char* port, zel_notification_callback status,
                          zel_notification_callback spectrum, zel_notification_callback detection) noexcept;

// zel_unregisterObserver's work, run inside the export guard: 0
// unregistered, 1 nothing registered, 2 not connected, negative: the
// server's refusal (the local side withdrawn all the same).
int32_t unregister_observer();

// At unload, and when the server refuses a registration: the observer is withdrawn from the service manager and its
// endpoint closed, the listening address and the description emptied. The
// server is not told, and nothing waits for the middleware's thread (the
// loader lock may be held): a notification the server sends afterwards is
// refused. Never throws.
void withdraw_locally(core::ClientState& s) noexcept;

// ---- the parts of registration ---------------------------------------------

// The port after the server's: the port text read as a decimal number the
// way the runtime's atoi reads it (leading blanks, an optional sign, then
// digits; 0 without digits), plus 1. A value beyond the 32-bit range reads
// as the nearest 32-bit limit, as the Windows runtime's atoi gives it, and
// the 1 is added without overflow.
int64_t observer_port(const char* port_text);

// The texts registration builds for a host text and a port text.
struct ObserverTexts {
    std::string listening_address;  // "TCPIP:0.0.0.0:<observer port>"
    std::string description;        // "zel_dotnet_observer@TCPIP:<host>:<observer port>"
};
ObserverTexts observer_texts(const char* host, const char* port_text);

// Codes of the local registration.
enum LocalRegistration : int32_t {
    kRegistered = 0,
    kAlreadyRegistered = 1,
    kEndpointNotOpened = 2,
    kObserverNotCreated = 3,
};

// Opens the listening endpoint, creates and publishes the observer and sets
// the description. A failure raised on the way closes what it had opened,
// leaves the description and the listening address empty, and is raised
// again.
int32_t local_registration(const char* host, const char* port, zel_notification_callback status,
                           zel_notification_callback spectrum, zel_notification_callback detection);

}  // namespace notifications
}  // namespace zel_dotnet
