// Parsed with CLI11; the values are checked here so that a bad one stops
// start-up with a message instead of a simulator that misbehaves later.
#include "options.h"

#include <cmath>

#include <CLI/CLI.hpp>

#include "server.h"

namespace zelsim {

int parse_options(int argc, char** argv, Options& out) {
    CLI::App app{"zel-sim: a simulated analyser server for the zel-dotnet library", "zel-sim"};
    std::vector<std::string> faults;
    app.add_option("--port", out.port, "TCP port to serve on, 0 for a free one (default 5000)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--bind", out.bind, "address to listen on (default 0.0.0.0)");
    app.add_option("--state", out.state, "JSON state file: loaded at start, rewritten on every change");
    app.add_option("--speed", out.speed, "simulated seconds per real second (default 1)");
    app.add_option("--lead", out.lead, "lead content of every sample, mg/cm2 (default 0.1)");
    auto* seed = app.add_option("--seed", out.seed, "seed of the counting noise (default: random)");
    app.add_option("--fault", faults, "OPERATION:KIND[:N|once], KIND one of status, raise, drop, stall, malformed");
    app.add_option("--exit-after", out.exit_after,
                   "end by itself after this many real seconds (for callers that cannot signal it)");
    app.add_flag("--callback-any-host", out.callback_any_host,
                 "call back any host an observer registration names, not only the caller's address "
                 "(for hosts that reach the server through address translation)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    out.seeded = seed->count() > 0;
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
    return -1;
}

}  // namespace zelsim
