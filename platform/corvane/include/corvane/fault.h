// Fault control and occurrence counters, for tests. Not part of the
// interface that client code uses.
//
// An armed fault makes the n-th occurrence (counted from arming, 1-based) of
// an operation raise an integer exception with the fault's code. Reads and
// writes are matched by field name (armed without one: of any field); the
// other operations ignore it. A fault fires once. Faults and counters are
// process-wide.
//
// Nothing is counted until fault control is first used: the first reset()
// or arm() of the process turns counting on, for good. Until then a fault
// point costs one relaxed load of a flag (detail::faults_in_use), so that
// the points stay in every build, Release included, at no cost to a
// process that never arms one.
//
// Occurrences:
//  - Read: every typed get_* of a field of that name (hit before the read);
//  - Write: every set_* of a field of that name, set_tuple(name) and
//    set_list_tuple(name) included (hit before anything is written);
//  - Init: corvane::init; Bind: Service::bind; Call: Service::call, whatever
//    the overload (once per call) and whichever path; OpenEndpoint and
//    CloseEndpoint: the ServiceManager operations; Publish: Service::publish.
#pragma once

#include <cstdint>

#include "corvane/detail/hooks.h"
#include "corvane/errors.h"
#include "corvane/export.h"

namespace corvane {
namespace fault {

// Op: see corvane/detail/hooks.h.

CORVANE_API void arm(Op op, unsigned nth, const char* field = nullptr,
                     int32_t code = error::InjectedFault) noexcept;
// Disarms every fault and zeroes every counter.
CORVANE_API void reset() noexcept;
// Occurrences of `op` since the last reset, for any field; with a field name,
// only the reads or writes of that field.
CORVANE_API unsigned long count(Op op, const char* field = nullptr) noexcept;
// Faults armed and not yet fired.
CORVANE_API unsigned pending() noexcept;

// The name given to the latest Service::bind since the last reset (a null
// name reads as empty), copied NUL-terminated into `buffer` and cut to fit
// `size`. Answers its full length, or -1 when nothing was bound since the
// last reset.
CORVANE_API long last_bind_name(char* buffer, unsigned long size) noexcept;

}  // namespace fault
}  // namespace corvane
