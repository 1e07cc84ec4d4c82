#include "harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>

#include <corvane/corvane.h>

namespace fuzz {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz: expectation failed: %s\n", what);
    std::abort();
}

int open_loopback_endpoint() {
    corvane::ServiceManager* manager = corvane::ServiceManager::auto_create();
    // Process 45678 starts at 20000 + 5678 = 25678 and tries up to 27677, so parallel runs seldom
    // compete for the same ports.
    const int base = 20000 + static_cast<int>(getpid() % 20000);
    for (int p = base; p < base + 2000; ++p) {
        const std::string address = "TCPIP:127.0.0.1:" + std::to_string(p);
        if (manager->open_endpoint(address.c_str())) return p;
    }
    require(false, "no loopback endpoint could be opened");
    return 0;
}

int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    require(s >= 0, "socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the kernel choose; getsockname then tells which port it took.
    a.sin_port = 0;
    require(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "bind to port 0");
    socklen_t n = sizeof a;
    require(getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0, "getsockname");
    close(s);
    return ntohs(a.sin_port);
}

namespace {

class StandInServer : public corvane::Service {
public:
    StandInServer() : Service("com.sarvel.zel.ZELServer") { set_name("zel_server"); }
    int32_t do_call(const corvane::Tuple&, corvane::Tuple&, const corvane::Tuple&) override { return 0; }
};

[[noreturn]] void serve(int report) {
    // The loop below has no end, so without this the child would outlive the fuzzer.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    corvane::init();
    corvane::ServiceManager* manager = corvane::ServiceManager::auto_create();
    manager->serve_any_peer(true);
    corvane::AutoRef<StandInServer> server(new StandInServer());
    server->publish(manager);
    const int port = open_loopback_endpoint();
    // Sent only after publishing and opening the endpoint. _exit skips the exit handlers inherited
    // through the fork.
    if (write(report, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) _exit(1);
    close(report);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace

int start_server_process() {
    int pipe_ends[2];
    require(pipe(pipe_ends) == 0, "pipe");
    const pid_t child = fork();
    require(child >= 0, "fork");
    if (child == 0) {
        close(pipe_ends[0]);
        serve(pipe_ends[1]);
    }
    // With the parent's write end closed, a child that dies early makes read return 0 instead of
    // blocking forever.
    close(pipe_ends[1]);
    int port = 0;
    require(read(pipe_ends[0], &port, sizeof port) == static_cast<ssize_t>(sizeof port), "the server process did not start");
    close(pipe_ends[0]);
    return port;
}

}  // namespace fuzz
