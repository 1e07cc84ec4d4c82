// Failure codes of the corvane middleware.
//
// corvane signals every failure it raises by throwing a plain `int` (never a
// class type), whose value is one of the codes below. Callers catch `int`.
// Statuses returned by `Service::call` are ordinary return values, not
// exceptions: 0 or more is success, a negative value a failure.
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
[[noreturn]] CORVANE_API void raise(int32_t code);

}  // namespace corvane
