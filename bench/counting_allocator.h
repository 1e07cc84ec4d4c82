// Counts the heap allocations of this whole process (the benchmark and the
// libraries it loads), through replacements of the global operator new.
#pragma once

#include <cstdint>

namespace bench {

// Allocations made so far by any thread.
std::uint64_t allocations();

}  // namespace bench
