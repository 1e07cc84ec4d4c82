#include "abi_probe.h"

#include <stdexcept>

namespace zel_abi_probe {

void raise_int(int code) { throw code; }

void raise_runtime_error(const char* what) { throw std::runtime_error(what); }

}  // namespace zel_abi_probe

extern "C" int zel_abi_probe_add(int a, int b) { return a + b; }
