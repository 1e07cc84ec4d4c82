// System calls per exchange, counted by strace around both processes: the
// test server and a client making echo calls (syscall_client.cpp). Two runs
// of different lengths, so that start-up and shut-down cancel out and what
// is left is the cost of one call. The figures this transport keeps to:
//  - client, per call: its send and its read, which waits for the answer
//    (2); the read's timeout is set once, not per call;
//  - endpoint, per call: one wait of the I/O loop, the read of the frame,
//    the answer's send and the loop's read after it, which finds the
//    connection drained or, when the client's next call came first, reads
//    that call (then the frame's own read is not needed): 3 to 4; the
//    peer's address is read once per connection, not per call.
// Linux only; skipped when strace is not installed or cannot trace.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support.h"

using namespace nettest;

namespace {

#if !defined(_WIN32)

const char* const kStrace = "/usr/bin/strace";
// Every call a socket exchange may make; the rest (timers, sleeps of the
// server's main thread) is left out of the count.
const char* const kTraced =
    "trace=poll,ppoll,select,pselect6,epoll_wait,epoll_pwait,epoll_ctl,recvfrom,recvmsg,read,sendto,sendmsg,"
    "write,writev,getpeername,getsockname,setsockopt,ioctl,fcntl,futex";

using Counts = std::map<std::string, double>;

// The calls column of `strace -c`, by name.
Counts read_counts(const std::string& path) {
    Counts c;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string pct, seconds, usecs, calls, errors_or_name, name;
        if (!(fields >> pct >> seconds >> usecs >> calls >> errors_or_name)) continue;
        if (pct.empty() || !std::isdigit(static_cast<unsigned char>(pct[0]))) continue;
        name = (fields >> name) ? name : errors_or_name;  // the errors column is empty for most
        if (name == "total") continue;
        c[name] = std::atof(calls.c_str());
    }
    return c;
}

struct TracedRun {
    Counts client, server;
};

// Both processes under strace for `calls` echo calls.
bool traced_run(int calls, TracedRun& run) {
    const int port = free_port();
    const std::string tag = std::to_string(port) + "-" + std::to_string(calls);
    const std::string server_out = "syscalls-server-" + tag + ".txt";
    const std::string client_out = "syscalls-client-" + tag + ".txt";
    auto server = Child::spawn(kStrace, {"-f", "-c", "-e", kTraced, "-o", server_out,
                                         program_path("corvane_net_test_server"), std::to_string(port)});
    if (!server) return false;
    auto client = Child::spawn(kStrace, {"-f", "-c", "-e", kTraced, "-o", client_out,
                                         program_path("corvane_net_syscall_client"), std::to_string(port),
                                         std::to_string(calls)});
    int client_status = -1, server_status = -1;
    const bool ok = client && client->wait_for(60000, &client_status) && client_status == 0 &&
                    server->wait_for(20000, &server_status) && server_status == 0;
    run.client = read_counts(client_out);
    run.server = read_counts(server_out);
    std::remove(client_out.c_str());
    std::remove(server_out.c_str());
    return ok;
}

// Per call: the difference of two runs over the difference of their calls.
Counts per_call(const Counts& shorter, const Counts& longer, int calls) {
    Counts c;
    for (const auto& [name, n] : longer) {
        const auto it = shorter.find(name);
        c[name] = (n - (it == shorter.end() ? 0 : it->second)) / calls;
    }
    return c;
}

double total(const Counts& c) {
    double t = 0;
    for (const auto& [name, n] : c) t += n;
    return t;
}

std::string show(const Counts& c) {
    std::ostringstream os;
    for (const auto& [name, n] : c)
        if (n > 0.01 || n < -0.01) os << name << "=" << n << " ";
    return os.str();
}

#endif

}  // namespace

TEST(Syscalls, AnExchangeCostsTwoCallsAtTheClientAndAtMostFourAtTheEndpoint) {
#if defined(_WIN32)
    GTEST_SKIP() << "strace is a Linux tool";
#else
    if (std::ifstream(kStrace).fail()) GTEST_SKIP() << "no " << kStrace;
    // Where tracing is not allowed (a container without ptrace), strace
    // cannot start even a program that does nothing.
    if (std::system((std::string(kStrace) + " -f -o /dev/null /bin/true >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "strace cannot trace here";
    // LeakSanitizer cannot run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);

    // The client skips its staleness poll only within a short window after
    // an answer, and a tracer on a loaded machine (other tests running) can
    // stretch a call past it: the figure is the best of a few measurements,
    // each of which is shown when the best still misses.
    constexpr int kShort = 50, kLong = 550, kAttempts = 3;
    Counts client, server;
    std::string seen;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        TracedRun a, b;
        ASSERT_TRUE(traced_run(kShort, a));
        ASSERT_TRUE(traced_run(kLong, b));
        Counts c = per_call(a.client, b.client, kLong - kShort);
        Counts s = per_call(a.server, b.server, kLong - kShort);
        seen += "client: " + show(c) + "/ endpoint: " + show(s) + "\n";
        if (attempt == 0 || total(c) + total(s) < total(client) + total(server)) {
            client = c;
            server = s;
        }
        if (std::abs(total(client) - 2.0) <= 0.25 && total(server) <= 4.25) break;
    }
    SCOPED_TRACE(seen);

    // A call that waited longer than the transport's window for a known
    // state polls once more; a few on a busy machine are let through.
    EXPECT_NEAR(total(client), 2.0, 0.25);
    EXPECT_NEAR(client["sendto"] + client["sendmsg"] + client["write"], 1.0, 0.05);
    EXPECT_NEAR(client["recvfrom"] + client["recvmsg"] + client["read"], 1.0, 0.05);
    EXPECT_NEAR(client["setsockopt"], 0.0, 0.01);
    EXPECT_LE(total(server), 4.25);
    EXPECT_GE(total(server), 2.75);
    EXPECT_NEAR(server["sendto"] + server["sendmsg"] + server["write"], 1.0, 0.05);
    const double server_reads = server["recvfrom"] + server["recvmsg"] + server["read"];
    EXPECT_GE(server_reads, 0.95);
    EXPECT_LE(server_reads, 2.05);
    EXPECT_NEAR(server["getpeername"], 0.0, 0.01);
#endif
}
