// The observer's registration: the local observer service with the host's
// three callbacks, its listening endpoint, and its description handed to
// the server; behind zel_registerObserver and zel_unregisterObserver.
#pragma once

#include <cstdint>

#include "api/zel_dotnet.h"

namespace zel_dotnet {
namespace notifications {

// zel_registerObserver whole, guard included (nothing is thrown): 0
// registered; 1 not registered, with nothing left open; 2 registered
// locally only.
int32_t register_observer(const char* host, const char* port, zel_notification_callback status,
                          zel_notification_callback spectrum, zel_notification_callback detection) noexcept;

// zel_unregisterObserver's work, run inside the export guard: 0
// unregistered, 1 nothing registered, 2 not connected.
int32_t unregister_observer();

}  // namespace notifications
}  // namespace zel_dotnet
