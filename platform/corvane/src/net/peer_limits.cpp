// Settings are atomics read where each connection decides; the byte count is
// one atomic for the process, so endpoints on the I/O thread and proxies on
// callers' threads never wait for each other over it.
#include "net/peer_limits.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace corvane {
namespace net {

namespace {

std::atomic<int> g_connections{kMaxConnections};
std::atomic<int> g_idle_ms{kIdleTimeoutMs};
std::atomic<std::size_t> g_bytes_limit{kMaxBytesInFlight};
std::atomic<std::size_t> g_bytes{0};
std::atomic<LogSink> g_sink{nullptr};

constexpr int kLinesPerSecond = 20;

void to_stderr(const char* line) {
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void set_limits(const Limits& l) {
    g_connections.store(l.connections > 0 ? l.connections : kMaxConnections);
    g_idle_ms.store(l.idle_ms > 0 ? l.idle_ms : kIdleTimeoutMs);
    g_bytes_limit.store(l.bytes_in_flight > 0 ? l.bytes_in_flight : kMaxBytesInFlight);
}

Limits limits() {
    Limits l;
    l.connections = g_connections.load();
    l.idle_ms = g_idle_ms.load();
    l.bytes_in_flight = g_bytes_limit.load();
    return l;
}

bool take_bytes(std::size_t n) {
    const std::size_t limit = g_bytes_limit.load();
    std::size_t used = g_bytes.load();
    do {
        if (n > limit || used > limit - n) return false;
    } while (!g_bytes.compare_exchange_weak(used, used + n));
    return true;
}

void give_bytes(std::size_t n) { g_bytes.fetch_sub(n); }

std::size_t bytes_taken() { return g_bytes.load(); }

void set_log_sink(LogSink sink) noexcept { g_sink.store(sink); }

void log_line(const std::string& text) noexcept {
    try {
        static std::mutex m;
        static std::chrono::steady_clock::time_point second;
        static int lines = 0;
        static long long left_out = 0;
        std::string line;
        {
            std::lock_guard<std::mutex> g(m);
            const auto now = std::chrono::steady_clock::now();
            if (now - second >= std::chrono::seconds(1)) {
                second = now;
                lines = 0;
            }
            if (++lines > kLinesPerSecond) {
                ++left_out;
                return;
            }
            line = "corvane: " + text;
            if (left_out > 0) line += " (" + std::to_string(left_out) + " lines like it left out before)";
            left_out = 0;
        }
        const LogSink sink = g_sink.load();
        (sink ? sink : to_stderr)(line.c_str());
    } catch (...) {
        // Out of memory: the line is lost, the connection is closed all the same.
    }
}

}  // namespace net
}  // namespace corvane
