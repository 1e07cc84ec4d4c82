// The bytes of each read record that no exchanged field covers: padding
// between fields and at the end, and the acquisition record's 16 bytes that
// are never exchanged. Computed from offsetof and sizeof, so the spans are
// those of the build's own layout (on 64-bit builds pointers widen and some
// padding moves). A check that the library left them alone compares them
// with the pattern the record was filled with.
#pragma once

#include <cstddef>
#include <vector>

#include "records.h"

namespace rig {

std::vector<Span> characteristics_gaps();
std::vector<Span> configuration_gaps();
std::vector<Span> measure_detail_gaps();

// The offsets of the bytes in `gaps` that no longer hold `pattern`.
std::vector<std::size_t> changed_bytes(const unsigned char* record, const std::vector<Span>& gaps,
                                       unsigned char pattern);

}  // namespace rig
