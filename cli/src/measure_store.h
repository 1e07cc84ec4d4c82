// Stored measures: fetching one (by identifier, or the last), and saving
// its spectrum as CSV, EMSA/MAS text and SVG as --csv, --msa, --svg and
// --log ask.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "estimate.h"
#include "spectrum.h"

namespace zelctl {

Measure fetch_measure(int32_t id);
// The identifiers of the server's last `count` measures, newest first.
std::vector<int32_t> last_identifiers(int count);

struct SaveOptions {
    std::string csv;
    std::string msa;
    std::string svg;
    bool log_counts = false;
};
void add_save_options(CLI::App& sub, SaveOptions& save);
bool saves_anything(const SaveOptions& save);
// The plot shades the decision window of `settings`.
void save_measure(const Measure& measure, const SaveOptions& save, const DetectionSettings& settings);
// ", spectrum saved to a.csv and a.svg" (empty when nothing was saved).
std::string saved_text(const SaveOptions& save);

}  // namespace zelctl
