// Test helper: the integer failure a piece of code raised.
#pragma once

#include <functional>

// The int that `f` raised, or 0 when it raised nothing.
inline int thrown_code(const std::function<void()>& f) {
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}
