// Parsed with CLI11; the values are checked here so that a bad one stops
// start-up with a message instead of a simulator that misbehaves later.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <CLI/CLI.hpp>
#include <zel_help_format.h>

#include "server.h"

namespace zelsim {

namespace {

// "YYYY-MM-DD" as epoch seconds at midnight UTC (days from civil).
bool parse_date(const std::string& text, int64_t& out) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The final %c catches trailing text: a match there makes the result 4 instead of 3. The
    // length check refuses short forms such as 2024-1-5.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table. February passes with 29 days here, and the
    // leap-year test below settles it.
    if (y < 1970 || y > 9999 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m == 2 && d == 29 && !leap) return false;
    // Years are counted from March, so that a leap day comes last: January and February belong to
    // the year before.
    y -= m <= 2;
    const int era = y / 400;
    const int yoe = y - era * 400;
    // Day of the year from 1 March as 0; 1 January gives (153 * 10 + 2) / 5 + 0 = 306.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01, era 4 and doe 135080 give 584388 +
    // 135080 - 719468 = 0.
    out = (static_cast<int64_t>(era) * 146097 + doe - 719468) * 86400;
    return true;
}

}  // namespace

// CLI11 writes into the fields of `out`, so an option not given keeps its default. The checks then
// run in turn and the first failure returns 2, by which time `out` may be partly filled: the
// caller must use it only after -1.
int parse_options(int argc, char** argv, Options& out) {
    CLI::App app{"zel-sim: a simulated analyser server for the zel-dotnet library", "zel-sim"};
    zel_help::wrap_help(app);
    std::vector<std::string> faults;
    app.add_option("--port", out.port, "TCP port to serve on, 0 for a free one (default 5000)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--bind", out.bind, "address to listen on (default 0.0.0.0)");
    app.add_option("--state", out.state, "JSON state file: loaded at start, rewritten on every change");
    app.add_option("--speed", out.speed, "simulated seconds per real second (default 1)");
    app.add_option("--lead", out.lead, "lead content of every sample, mg/cm2 (default 0.1)");
    // Taken as text, so that the checks below decide what counts as a valid seed or date.
    std::string seed_text, date_text;
    auto* seed = app.add_option("--seed", seed_text, "seed of the counting noise, 0 to 2^64-1 (default: random)");
    app.add_option("--fault", faults, "OPERATION:KIND[:N|once], KIND one of status, raise, drop, stall, malformed");
    app.add_option("--exit-after", out.exit_after,
                   "end by itself after this many real seconds (for callers that cannot signal it)");
    app.add_flag("--callback-any-host", out.callback_any_host,
                 "call back any host an observer registration names, not only the caller's address "
                 "(for hosts that reach the server through address translation)");
    app.add_option("--rate-scale", out.rate_scale,
                   "the source's activity over a field instrument's, to shorten readings in tests (default 1)");
    app.add_option("--date", date_text, "the calendar at start, YYYY-MM-DD (default: the system's date)");
    app.add_option("--gain-drift", out.gain_drift, "the gain's drift in ppm per kelvin of detector temperature (default 0)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help is a kind of ParseError in CLI11, so it has to be caught first, or --help would end
        // as a usage error. exit() prints the text and returns 0.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Every other parse failure is a usage error: status 2, one line.
        std::fprintf(stderr, "zel-sim: %s (see --help)\n", e.what());
        return 2;
    }
    // Whether the option was given is kept apart from its value, because 0 is a valid seed.
    out.seeded = seed->count() > 0;
    if (out.seeded) {
        // strtoull alone would take blanks and a sign, and turn "-1" into 18446744073709551615.
        // The largest seed has 20 digits, hence the length limit.
        const bool digits = !seed_text.empty() && seed_text.size() <= 20 &&
                            seed_text.find_first_not_of("0123456789") == std::string::npos;
        // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
        // refuse a good seed. Twenty digits can still overflow, as 99999999999999999999 does.
        errno = 0;
        const unsigned long long v = digits ? std::strtoull(seed_text.c_str(), nullptr, 10) : 0;
        if (!digits || errno == ERANGE) {
            std::fprintf(stderr, "zel-sim: --seed must be a whole number from 0 to 18446744073709551615\n");
            return 2;
        }
        out.seed = v;
    }
    // parse_date writes `out.date` only when it succeeds; without the option the field keeps its
    // 0, the system's date.
    if (!date_text.empty() && !parse_date(date_text, out.date)) {
        std::fprintf(stderr, "zel-sim: --date must be a date YYYY-MM-DD from 1970 on\n");
        return 2;
    }
    // Written as negated comparisons because every comparison with NaN is false: "nan" fails here,
    // while `rate_scale <= 0.0` would let it through. The upper bound also refuses infinity.
    if (!(out.rate_scale > 0.0) || !(out.rate_scale <= 1e4)) {
        std::fprintf(stderr, "zel-sim: --rate-scale must be a number above 0 and at most 10000\n");
        return 2;
    }
    if (!(std::fabs(out.gain_drift) <= 1e5)) {
        std::fprintf(stderr, "zel-sim: --gain-drift must be a number from -100000 to 100000\n");
        return 2;
    }
    // With no upper bound to stop it, infinity needs its own test, here and in the two checks
    // below.
    if (!(out.speed > 0.0) || !std::isfinite(out.speed)) {
        std::fprintf(stderr, "zel-sim: --speed must be a positive number\n");
        return 2;
    }
    if (!(out.lead >= 0.0) || !std::isfinite(out.lead)) {
        std::fprintf(stderr, "zel-sim: --lead must be a number of 0 or more\n");
        return 2;
    }
    if (!(out.exit_after >= 0.0) || !std::isfinite(out.exit_after)) {
        std::fprintf(stderr, "zel-sim: --exit-after must be a number of 0 or more\n");
        return 2;
    }
    // Rules are kept in command-line order. The syntax is checked first, since the operation's
    // name is known only once parse_fault has filled the rule.
    for (const std::string& text : faults) {
        FaultRule rule;
        std::string error;
        if (!parse_fault(text, rule, error)) {
            std::fprintf(stderr, "zel-sim: --fault %s: %s\n", text.c_str(), error.c_str());
            return 2;
        }
        if (!is_operation(rule.operation)) {
            std::fprintf(stderr, "zel-sim: --fault %s: unknown operation \"%s\"\n", text.c_str(),
                         rule.operation.c_str());
            return 2;
        }
        out.faults.push_back(rule);
    }
    // Not an exit status, so the caller can tell "go on" from the 0 of --help.
    return -1;
}

}  // namespace zelsim
