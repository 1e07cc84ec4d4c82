// What the subcommands share: where the server is, where it calls back, the
// JSON style, the journal, and the range checks in plain words.
#include "commands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zelctl {
namespace {

// Accepts the text only if strtod consumes all of it, so "12s" is refused. It still lets through
// "nan", "inf" and values that overflow to infinity; each caller has to rule those out itself.
bool parse_number(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

}  // namespace

CLI::Validator seconds_above_zero() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double v = 0;
            // The finiteness test is needed for NaN, which compares false with both bounds and
            // would otherwise pass.
            if (!parse_number(text, v) || !std::isfinite(v) || v <= 0 || v > 1e9)
                return "must be a number of seconds above 0 and at most 1000000000, not " + text;
            return "";
        },
        "SECONDS");
}

// The bounds are inclusive and are captured by value, since the validator outlives this call.
CLI::Validator whole_number_in(long long low, long long high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            double v = 0;
            // This needs no finiteness test: NaN differs from its own floor, and an infinity fails
            // one of the bounds. 3.0 equals its floor and passes here, while 3.5 does not.
            if (!parse_number(text, v) || v != std::floor(v) || v < double(low) || v > double(high))
                return "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                       ", not " + text;
            return "";
        },
        "N");
}

CLI::Validator number_in(double low, double high, const std::string& unit) {
    return CLI::Validator(
        [low, high, unit](std::string& text) -> std::string {
            double v = 0;
            if (!parse_number(text, v) || !std::isfinite(v) || v < low || v > high) {
                char range[96];
                // %g prints the bounds as a person would write them, so 1000 appears as "1000",
                // where std::to_string would give "1000.000000".
                std::snprintf(range, sizeof range, "%g to %g", low, high);
                return "must be a number of " + unit + " from " + range + ", not " + text;
            }
            return "";
        },
        "NUMBER");
}

// The parser writes straight into the target, so the caller's options must live until parsing is
// over; on_chosen sees to that by holding the shared pointer. A value on the command line wins
// over the environment variable, which wins over the default.
void add_target_options(CLI::App& sub, Target& target) {
    sub.add_option("--host", target.host, "the server's host")
        ->envname("ZEL_HOST")
        ->capture_default_str();
    sub.add_option("--port", target.port, "the server's port")
        ->envname("ZEL_PORT")
        ->check(whole_number_in(1, 65535))
        ->capture_default_str();
}

void add_callback_options(CLI::App& sub, CallbackOptions& callback) {
    sub.add_option("--callback-host", callback.host,
                   "the address the server calls back (default: this machine's address on the route to the "
                   "server)");
    // The upper bound is 65534 because the port in use is one higher, at most 65535. The default
    // of 0 lies outside the range but is never checked, as only given values are; it stands for a
    // free port.
    sub.add_option("--callback-port", callback.base,
                   "BASE: the library listens for notifications on BASE+1 (default: a free port)")
        ->check(whole_number_in(1, 65534));
}

void add_json_options(CLI::App& sub, JsonStyle& style, const std::string& what) {
    sub.add_flag("--json", style.compact, what + "; compact, on one line");
    sub.add_flag("--pretty", style.pretty, "as --json, indented");
}

void add_timeout_option(CLI::App& sub, double& seconds) {
    sub.add_option("--timeout", seconds, "give up after this many seconds without a spectrum or the result")
        ->check(seconds_above_zero())
        ->capture_default_str();
}

void add_journal_option(CLI::App& sub, std::string& path) {
    sub.add_option("--journal", path, "the journal file (default: the per-user data folder's zelctl/journal.jsonl)")
        ->envname("ZELCTL_JOURNAL");
}

}  // namespace zelctl
