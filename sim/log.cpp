// Log lines go to stderr whole (one write each), so that lines written by
// the call thread, the clock and the deliveries do not interleave. Texts
// from clients reach it too: escaped and cut, none forges a line or floods
// the log.
#include "log.h"

#include <chrono>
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

namespace {

constexpr std::size_t kMaxMessage = 2000;
constexpr std::size_t kMaxShown = 160;
constexpr int kLinesPerSecond = 50;

// Control characters and DEL as \xNN; a backslash stays as it is.
void append_escaped(std::string& out, const std::string& text, std::size_t limit) {
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

}  // namespace

std::string shown(const std::string& text) {
    if (text.size() <= kMaxShown) return text;
    return text.substr(0, kMaxShown) + "... (" + std::to_string(text.size()) + " bytes)";
}

void log(Level level, const std::string& message) {
    const int l = static_cast<int>(level);
    if (l > g_level.load()) return;
    std::string line = std::string("zel-sim: ") + kNames[l] + ": ";
    append_escaped(line, message, kMaxMessage);
    if (message.size() > kMaxMessage) line += "... (" + std::to_string(message.size()) + " bytes)";
    line += "\n";
    std::lock_guard<std::mutex> g(g_out);
    // At most kLinesPerSecond lines a second: a flood of refused requests
    // gets a count, not a line each.
    static std::chrono::steady_clock::time_point second;
    static int lines = 0;
    static long long left_out = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - second >= std::chrono::seconds(1)) {
        second = now;
        lines = 0;
    }
    if (++lines > kLinesPerSecond) {
        ++left_out;
        return;
    }
    if (left_out > 0) {
        std::fprintf(stderr, "zel-sim: warning: %lld log lines left out (over %d a second)\n", left_out,
                     kLinesPerSecond);
        left_out = 0;
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace zelsim
