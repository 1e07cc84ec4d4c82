// Opening the server's endpoint, on a free port when asked for port 0.
#pragma once

#include <string>

#include <corvane/corvane.h>

namespace zelsim {

// Opens "TCPIP:<host>:<port>" on `manager`; for port 0, on a port that the
// system reports free. Answers the address opened, or "" when none could be.
std::string open_endpoint(corvane::ServiceManager& manager, const std::string& host, int port);

}  // namespace zelsim
