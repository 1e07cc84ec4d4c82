// The command line of zel-sim:
//   zel-sim [--port N] [--bind HOST] [--state FILE] [--speed F]
//           [--lead MG_CM2] [--seed N] [--fault OP:KIND[:N]]...
//           [--exit-after SECONDS] [--callback-any-host] [--rate-scale F]
//           [--date YYYY-MM-DD] [--gain-drift PPM_PER_K]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "faults.h"

namespace zelsim {

// A sample's lead content when neither --lead nor a "lead=" property gives
// one: a tenth of the default threshold, clearly negative.
constexpr double kDefaultLead = 0.1;

struct Options {
    int port = 5000;  // 0: a free port
    std::string bind = "0.0.0.0";
    std::string state;  // empty: the built-in defaults, kept in memory only
    double speed = 1.0;
    double lead = kDefaultLead;
    bool seeded = false;
    uint64_t seed = 0;
    std::vector<FaultRule> faults;
    double exit_after = 0.0;  // real seconds; 0: run until a signal
    bool callback_any_host = false;  // call back whatever host a registration names
    double rate_scale = 1.0;  // the source's activity over a field instrument's
    int64_t date = 0;         // the calendar at start, epoch seconds; 0: the system's
    double gain_drift = 0.0;  // ppm of gain per kelvin of detector temperature
};

// Fills `out` from the arguments. Answers -1 to go on, or the exit status
// to end with at once (0 after --help, 2 after a usage error, printed).
int parse_options(int argc, char** argv, Options& out);

}  // namespace zelsim
