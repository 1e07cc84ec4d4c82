// A shared library that raises exceptions for abi_test.cpp.
#pragma once

#if defined(_WIN32)
#  if defined(ZEL_ABI_PROBE_BUILDING)
#    define ZEL_ABI_PROBE_API __declspec(dllexport)
#  else
#    define ZEL_ABI_PROBE_API __declspec(dllimport)
#  endif
#else
#  define ZEL_ABI_PROBE_API __attribute__((visibility("default")))
#endif

namespace zel_abi_probe {

// Throws `code` as a plain int, from inside the shared library.
[[noreturn]] ZEL_ABI_PROBE_API void raise_int(int code);

// Throws std::runtime_error(what), from inside the shared library.
[[noreturn]] ZEL_ABI_PROBE_API void raise_runtime_error(const char* what);

}  // namespace zel_abi_probe

// A plain C export with the default calling convention, as the library's
// exports are: found by its undecorated name.
extern "C" ZEL_ABI_PROBE_API int zel_abi_probe_add(int a, int b);
