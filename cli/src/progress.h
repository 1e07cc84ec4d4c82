// A running measure on one line: elapsed time, a bar against the
// acquisition time, total counts and a sketch of the spectrum so far. On a
// terminal the line is redrawn in place; elsewhere plain lines are printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelctl {

struct Progress {
    double elapsed = 0;  // seconds
    double total = 0;    // seconds; 0 when unknown (no bar)
    int64_t counts = 0;
    std::vector<int32_t> spectrum;
};

// The spectrum in `cells` characters, one level a cell (square-root scale).
std::string spectrum_sketch(const std::vector<int32_t>& spectrum, int cells, bool unicode);

// The terminal line, without the carriage return that redraws it.
std::string live_line(const Progress& p, bool unicode);
// A line for a log: "measure: 12.0 s of 30.0 s (40%), 123456 counts".
std::string plain_line(const Progress& p);

}  // namespace zelctl
