// Log lines go to stderr whole (one write each), so that lines written by
// the call thread, the clock and the deliveries do not interleave.
#include "log.h"

#include <cstdio>
#include <mutex>

namespace zelsim {

namespace {
std::atomic<int> g_level{static_cast<int>(Level::Info)};
std::mutex g_out;
const char* const kNames[] = {"error", "warning", "info", "debug"};
}  // namespace

void set_log_level(int level) { g_level = level < 0 ? 0 : level > 3 ? 3 : level; }
int log_level() { return g_level.load(); }

void log(Level level, const std::string& message) {
    const int l = static_cast<int>(level);
    if (l > g_level.load()) return;
    const std::string line = std::string("zel-sim: ") + kNames[l] + ": " + message + "\n";
    std::lock_guard<std::mutex> g(g_out);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace zelsim
