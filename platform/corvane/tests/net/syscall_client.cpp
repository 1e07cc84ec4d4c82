// A client for the system call count: binds the test server's echo service
// on the port given and makes that many echo calls, then asks the server to
// shut down, so that both processes end and a tracer around each of them
// can count what the calls cost.
//
//   corvane_net_syscall_client <port> <calls>
//
// Exit status 0 when every call answered as the echo service does.
#include <cstdio>
#include <cstdlib>

#include "corvane/corvane.h"
#include "support.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <port> <calls>\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int calls = std::atoi(argv[2]);
    corvane::init();
    auto echo = nettest::bind_retry(nettest::echo_name(port), 10000);
    if (!echo) {
        std::fprintf(stderr, "syscall client: cannot bind\n");
        return 3;
    }
    corvane::Tuple request("test.Echo.echo");
    request.set_int("n", 5);
    request.set_astring("text", corvane::AString("a request of a few bytes"));
    int failures = 0;
    for (int i = 0; i < calls; ++i) {
        corvane::Tuple reply;
        if (echo->call(request, reply) != 7 || reply.get_int("n", 0) != 5) ++failures;
    }
    corvane::Tuple bye("test.Echo.shutdown"), reply;
    echo->call(bye, reply);
    if (failures) std::fprintf(stderr, "syscall client: %d calls failed\n", failures);
    return failures ? 1 : 0;
}
