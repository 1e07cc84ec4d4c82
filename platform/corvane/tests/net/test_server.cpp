// A server process for the network tests: opens an endpoint, publishes the
// test service (support.h) and runs until a shutdown call or its lifetime.
//
//   corvane_net_test_server <port> [--host H] [--peer-check] [--lifetime-ms N]
//
// Without --peer-check it serves any peer, as a server does. Exit status 0,
// or 3 when the endpoint cannot be opened.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corvane/corvane.h"
#include "support.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <port> [--host H] [--peer-check] [--lifetime-ms N]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    std::string host = "127.0.0.1";
    bool peer_check = false;
    long long lifetime = 60000;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--host") && i + 1 < argc) host = argv[++i];
        else if (!std::strcmp(argv[i], "--peer-check")) peer_check = true;
        else if (!std::strcmp(argv[i], "--lifetime-ms") && i + 1 < argc) lifetime = std::atoll(argv[++i]);
    }
    corvane::init();
    corvane::ServiceManager* manager = corvane::ServiceManager::auto_create();
    manager->serve_any_peer(!peer_check);
    nettest::install_test_service();
    const std::string addr = nettest::address(port, host.c_str());
    if (!manager->open_endpoint(addr.c_str())) {
        std::fprintf(stderr, "test server: cannot open %s\n", addr.c_str());
        return 3;
    }
    const long long end = nettest::now_ms() + lifetime;
    while (!nettest::shutdown_requested() && nettest::now_ms() < end) nettest::sleep_ms(20);
    nettest::sleep_ms(100);  // lets the reply to the shutdown call go out
    // Exits with the endpoint open, on purpose.
    return 0;
}
