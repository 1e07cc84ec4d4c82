// The few functions of corvane.dll that the inline code of the value and
// tuple headers calls: process-wide state (interned names, fault control)
// and the platform's local time. None of them throws.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "corvane/errors.h"
#include "corvane/export.h"

namespace corvane {

class Symbol;

namespace fault {
// The operations that fault control counts and can make fail (corvane/fault.h).
enum class Op : int { Read, Write, Init, Bind, Call, OpenEndpoint, CloseEndpoint, Publish };
}  // namespace fault

namespace detail {

// The interned copy of a text; the same pointer for equal texts, never freed.
CORVANE_API const std::string* intern(const char* text, std::size_t length) noexcept;
// How many texts are interned (for the tests that show it stays bounded).
CORVANE_API std::size_t interned_count() noexcept;

// Broken-down local time of epoch seconds; where the platform cannot
// represent the date, the civil UTC date (tm_isdst 0).
CORVANE_API void local_time(int64_t epoch_seconds, std::tm& out) noexcept;

// True once fault control is in use (the first fault::reset or fault::arm
// of the process). Until then every fault point is one relaxed load of this
// flag and nothing else: a process that never arms a fault pays nothing
// more for the points on its hot paths.
CORVANE_API extern std::atomic<bool> faults_in_use;

// Counts an occurrence of `op` (reads and writes: of the field whose interned
// text is `field`) and answers the code of an armed fault that fires, or 0.
CORVANE_API int32_t fault_hit(fault::Op op, const char* field) noexcept;

}  // namespace detail
}  // namespace corvane
