// The bookkeeping behind corvane/net_limits.h: the process's limits, the
// bytes in flight shared by every endpoint, and the rate-limited log line
// that records a peer closed over a limit.
#pragma once

#include <cstddef>
#include <string>

#include "corvane/net_limits.h"

namespace corvane {
namespace net {

// The bytes in flight of the whole process. take() reserves `n` and
// answers true, or reserves nothing and answers false when that would pass
// the limit; give() returns what was taken.
bool take_bytes(std::size_t n);
void give_bytes(std::size_t n);
std::size_t bytes_taken();

// Writes "corvane: <text>" to the log sink, at most 20 lines a second.
void log_line(const std::string& text) noexcept;

}  // namespace net
}  // namespace corvane
