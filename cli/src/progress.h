// A running measure on one line: elapsed time, a bar against the
// acquisition time, total counts, the running lead estimate with the
// decision so far, and a sketch of the spectrum so far. On a terminal the
// line is redrawn in place and fits the terminal's width (parts shrink, then
// go, down to 40 columns); elsewhere plain lines are printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "estimate.h"
#include "output.h"

namespace zelctl {

struct Progress {
    double elapsed = 0;  // seconds
    double total = 0;    // seconds; 0 when unknown (no bar)
    int64_t counts = 0;
    std::vector<int32_t> spectrum;
    Estimate estimate;  // not shown while not valid
};

// The spectrum in `cells` characters, one level a cell (square-root scale).
std::string spectrum_sketch(const std::vector<int32_t>& spectrum, int cells, bool unicode);

// The narrowest line live_line draws.
constexpr int kMinLineColumns = 40;

// The terminal line, without the carriage return that redraws it, at most
// `columns` wide less one (a full last column would wrap on some terminals).
std::string live_line(const Progress& p, bool unicode, int columns);
// A line for a log: "measure: 12.0 s of 30.0 s (40%), 123456 counts, lead
// ~ 1.234 +- 0.056 mg/cm2 so far (positive)".
std::string plain_line(const Progress& p);

}  // namespace zelctl
