// The skeleton of every export: the first-call start-up, then the work,
// with nothing thrown past the exported interface. An integer exception
// (the middleware's failure) and any other exception give the export's
// failure value: 2 for integer results, false for boolean ones.
#pragma once

#include <cstdint>

#include "core/client_state.h"

namespace zel_dotnet {
namespace core {

constexpr int32_t kFailed = 2;

template <class Result, class Work>
Result guarded(Result failure, Work&& work) noexcept {
    try {
        first_call_startup();
        return work();
    } catch (mw::Failure) {
        return failure;
    } catch (...) {
        return failure;
    }
}

template <class Work>
int32_t guarded_int(Work&& work) noexcept {
    return guarded<int32_t>(kFailed, work);
}

template <class Work>
bool guarded_bool(Work&& work) noexcept {
    return guarded<bool>(false, work);
}

}  // namespace core
}  // namespace zel_dotnet
