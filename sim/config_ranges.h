// The physical range of every configuration and characteristics value that
// has one: a table of dotted keys (a '*' matches any text) with their
// bounds, and pairs whose first value may not exceed the second. A set that
// leaves a value outside its range is refused whole, and a state file that
// holds one stops start-up.
#pragma once

#include <string>

#include <corvane/corvane.h>

namespace zelsim {

// Raises SchemaError (tuple_json.h) for the first value of `record` outside
// its range: its key, prefixed by `path` when given, and its range.
// `section` is "characteristics", "configuration" or "simulator".
void check_ranges(const corvane::Tuple& record, const std::string& section, const std::string& path = "");

}  // namespace zelsim
