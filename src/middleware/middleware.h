// The library's view of the RPC middleware. Every other directory reaches
// the middleware through this header and nothing else, so that the library
// builds against the platform's middleware or against its stand-in alike.
//
// Failures of the middleware arrive as integer exceptions (`Failure`).
#pragma once

#include <cstdint>

#include <corvane/corvane.h>

namespace zel_dotnet {
namespace mw {

using corvane::Array;
using corvane::ArrayView;
using corvane::AString;
using corvane::AutoRef;
using corvane::AutoRefBase;
using corvane::List;
using corvane::RefObject;
using corvane::Service;
using corvane::ServiceManager;
using corvane::Symbol;
using corvane::TimeDate;
using corvane::TimePeriod;
using corvane::Tuple;

// The type of the integer exceptions the middleware raises.
using Failure = int;

// The status a service answers for a method it does not offer.
constexpr int32_t kNoSuchMethod = corvane::error::NoSuchMethod;

// Starts the middleware; what it answers is not needed.
inline void start() { (void)corvane::init(); }

// The service named by `name`, or an empty reference.
inline AutoRefBase bind(const AString& name) { return Service::bind(name.c_str()); }

// Raises the middleware's failure for an operation on an empty reference, as
// a call through one would.
[[noreturn]] inline void fail_empty_reference() { corvane::raise(corvane::error::EmptyReference); }

}  // namespace mw
}  // namespace zel_dotnet
