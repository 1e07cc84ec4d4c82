// Ports for the observer's endpoint, which registration opens on all
// interfaces at the port after the one a test gives it.
#pragma once

#include <string>

namespace rig {

// A port that an endpoint on 0.0.0.0 could open a moment ago (0: none
// found). Each call tries ports after the last one it gave.
int free_observer_port();

// The port text that makes registration listen on `port`.
std::string port_text_for(int observer_port);

}  // namespace rig
