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

template <class Work>
int32_t guarded_int(Work&& work) noexcept {
    try {
        first_call_startup();
        return work();
    } catch (mw::Failure) {
        return kFailed;
    } catch (...) {
        return kFailed;
    }
}

template <class Work>
bool guarded_bool(Work&& work) noexcept {
    try {
        first_call_startup();
        return work();
    } catch (mw::Failure) {
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace core
}  // namespace zel_dotnet
