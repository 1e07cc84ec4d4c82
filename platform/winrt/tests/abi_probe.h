// A shared library with one plain C export, for abi_test.cpp.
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

// A plain C export with the default calling convention, as the library's
// exports are: found by its undecorated name.
extern "C" ZEL_ABI_PROBE_API int zel_abi_probe_add(int a, int b);
