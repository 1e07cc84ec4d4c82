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

// How many counts the array field `array` of the tuple field `part` of `t`
// holds, looked at as stored: not a read (no fault point counts it), never
// raises; 0 when either is absent or of another type. For sizing what a
// read will write, not for reading.
inline std::size_t counts_held(const Tuple& t, const Symbol& part, const Symbol& array) noexcept {
    const Tuple* inner = nullptr;
    for (std::size_t i = 0; const auto* f = t.detail_field(i); ++i)
        if (f->name == part && f->type == corvane::Type::Tuple) inner = &f->tuple();
    if (!inner) return 0;
    for (std::size_t i = 0; const auto* f = inner->detail_field(i); ++i)
        if (f->name == array && f->type == corvane::Type::IntArray)
            return std::get<Array<int>>(f->value).size();
    return 0;
}

// Whether `t` has a field `name` holding a tuple (or a list of tuples),
// looked at as stored: not a read, never raises. For writing a sub-record
// in place where one is already, not for reading.
inline bool holds_tuple(const Tuple& t, const Symbol& name) noexcept {
    return t.type_of(name) == corvane::Type::Tuple;
}
inline bool holds_tuple_list(const Tuple& t, const Symbol& name) noexcept {
    return t.type_of(name) == corvane::Type::TupleList;
}

}  // namespace mw
}  // namespace zel_dotnet
