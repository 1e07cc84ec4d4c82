// The built-in state of the simulated instrument: its characteristics and
// its whole configuration, as the tuples the server hands out. They are
// also the schema of a state file: every key a file may hold, with its type.
#pragma once

#include <corvane/corvane.h>

namespace zelsim {

corvane::Tuple default_characteristics();
corvane::Tuple default_configuration();

}  // namespace zelsim
