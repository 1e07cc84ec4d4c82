// The address by which the server reaches this machine: the local end of
// the route to the server (127.0.0.1 for a server on loopback).
#pragma once

#include <string>

namespace zelctl {

// Falls back to 127.0.0.1 when the route cannot be found.
std::string callback_host_for(const std::string& server_host);

}  // namespace zelctl
