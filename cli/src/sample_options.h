// What a reading is of: the sample type and the property texts sent with
// the measure start, and the shorthands --room, --component and --substrate
// that become the properties "room=...", "component=..." and
// "substrate=...". The same options serve `measure` and `check`.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace zelctl {

struct SampleOptions {
    int sample_type = 0;
    std::vector<std::string> properties;
    std::string room, component, substrate;
};

void add_sample_options(CLI::App& sub, SampleOptions& sample);
// The property texts in order (--property first, then the shorthands);
// Failure (exit 2) when there are more than the record holds.
std::vector<std::string> sample_properties(const SampleOptions& sample);

// Warns on stderr when the journal's last passing calibration check is
// older than `hours` (or there is none); 0 never warns.
void warn_if_check_is_stale(const std::string& journal, double hours);

}  // namespace zelctl
