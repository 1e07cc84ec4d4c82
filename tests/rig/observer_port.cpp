#include "observer_port.h"

#include <chrono>
#include <random>

#include <corvane/corvane.h>

#include "fixture.h"

namespace rig {

int free_observer_port() {
    // Spread by process, so that test processes running side by side rarely
    // probe the same ports; below the system's range of ephemeral ports
    // (from 32768), so that no outgoing connection takes a port while an
    // observer closes and opens it again.
    static int next = [] {
        std::random_device device;
        const unsigned seed = device() ^ static_cast<unsigned>(
                                             std::chrono::steady_clock::now().time_since_epoch().count());
        return 10000 + static_cast<int>(seed % 10000u);
    }();
    corvane::ServiceManager* manager = corvane::ServiceManager::auto_create();
    for (int tries = 0; tries < 2000; ++tries) {
        const int p = next;
        next = next >= 19999 ? 10000 : next + 1;
        if (p == port()) continue;  // the servers' endpoint
        const std::string address = "TCPIP:0.0.0.0:" + std::to_string(p);
        if (manager->open_endpoint(address.c_str())) {
            manager->close_endpoint(address.c_str());
            return p;
        }
    }
    return 0;
}

std::string port_text_for(int observer_port) { return std::to_string(observer_port - 1); }

}  // namespace rig
