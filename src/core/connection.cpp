/*
 * Binds and releases the server reference in the shared client state: connect composes the
 * address, bind_server completes the name and stores the service found, and the connected flag is
 * set only after that succeeds.
 */
#include "core/connection.h"

#include "core/client_state.h"

namespace zel_dotnet {
namespace core {

const char* const kServerClassPrefix = "com.sarvel.zel.ZELServer:";

bool bind_server(mw::AutoRefBase& server, const mw::AString& address) {
    // Only a match at position 0 counts; "zel_server@TCPIP:h:1" has none and gets the prefix.
    const mw::AString name = address.find(kServerClassPrefix) == 0 ? address : kServerClassPrefix + address;
    const mw::AutoRefBase found = mw::bind(name);
    // dynamic_cast gives null for a null pointer as well as for another type, so one test covers
    // both.
    auto* service = dynamic_cast<mw::Service*>(found.get_());
    if (!service) return false;
    server.set_(service);
    return true;
}

int32_t connect(const char* host, const char* port) {
    if (!host || !port) return -1;
    mw::AString address("zel_server@TCPIP:");
    address += host;
    address += ":";
    address += port;
    ClientState& s = client_state();
    if (!bind_server(s.server, address)) return -1;
    s.connected = true;
    return 0;
}

int32_t disconnect() {
    ClientState& s = client_state();
    s.connected = false;
    s.server.set_(nullptr);
    return 0;
}

}  // namespace core
}  // namespace zel_dotnet
