// The one way a command fails: a one-line message for stderr and the exit
// status. Thrown inside zelctl and caught in main; it never crosses into
// the library.
#pragma once

#include <stdexcept>
#include <string>

#include "exit_codes.h"

namespace zelctl {

struct Failure : std::runtime_error {
    Failure(int exit_code, const std::string& message) : std::runtime_error(message), code(exit_code) {}
    int code;
};

}  // namespace zelctl
