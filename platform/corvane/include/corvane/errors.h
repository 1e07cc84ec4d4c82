// Failure codes of the corvane middleware.
//
// corvane signals every failure it raises by throwing a plain `int` (never a
// class type), whose value is one of the codes below. Callers catch `int`.
// Statuses returned by `Service::call` are ordinary return values, not
// exceptions: 0 or more is success, a negative value a failure.
//
// No exception ever crosses a module boundary. The functions that
// corvane.dll exports never throw; they answer codes, and the inline code of
// these headers raises them, so a failure is thrown and caught inside the
// module that called the middleware. (On 32-bit Windows each module built
// with a static GCC runtime has an unwinder of its own, which cannot unwind
// another module's frames; nor can another compiler's.) Code that the
// middleware calls back (call methods, services receiving calls) is entered
// through trampolines compiled into the module that defines it, which turn
// its exceptions into codes in the same way.
#pragma once

#include <cstdint>

#include "corvane/export.h"

namespace corvane {
namespace error {

// Raised: a typed read of a field that holds a value of another type.
constexpr int32_t TypeMismatch = -1001;
// Raised: default code of a fault armed through corvane/fault.h.
constexpr int32_t InjectedFault = -1002;
// Raised: an operation used an empty reference (AutoRef::operator->).
constexpr int32_t EmptyReference = -1003;
// Raised: a field index at or past Tuple::field_count().
constexpr int32_t NoSuchField = -1006;
// Raised: an unexpected failure inside the middleware (out of memory, or an
// exception that is not a failure code).
constexpr int32_t Internal = -1007;
// Returned by call (status): no call method is registered for the service's
// class and the request's class name.
constexpr int32_t NoSuchMethod = -1004;
// Returned by call (status): the service has no target (an unbound proxy).
constexpr int32_t NotConnected = -1005;

// Raised by calls over the network transport.
constexpr int32_t ConnectionLost = -1010;   // no connection, or it broke mid-call
constexpr int32_t Timeout = -1011;          // no reply within the call time-out
constexpr int32_t MalformedMessage = -1012; // a frame that does not decode
constexpr int32_t MessageTooLarge = -1013;  // a request that would exceed the frame limit

}  // namespace error

// Throws `code` as a plain int: the middleware's failure signal.
[[noreturn]] inline void raise(int32_t code) { throw static_cast<int>(code); }

namespace detail {
// Raises a non-zero code answered by an exported function.
inline void check(int32_t code) {
    if (code != 0) raise(code);
}
}  // namespace detail

}  // namespace corvane
