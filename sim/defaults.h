// The built-in state of the simulated instrument: its characteristics and
// its whole configuration, as the tuples the server hands out. They are
// also the schema of a state file: every key a file may hold, with its type.
#pragma once

#include <corvane/corvane.h>

namespace zelsim {

corvane::Tuple default_characteristics();
corvane::Tuple default_configuration();
// The simulator's own settings: "decisionRule" ("interval", "threshold" or
// "band") and "inconclusiveBand" (mg/cm2 either side of the threshold).
corvane::Tuple default_simulator();

// The built-in configuration's reference intensities are the instrument's
// own, from its physics at the source's date: set once at start, before any
// of the above is called, for a source `rate_scale` times the nominal one.
void set_default_rate_scale(double rate_scale);

}  // namespace zelsim
