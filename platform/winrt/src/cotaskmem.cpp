// COM task allocator on the C heap, outside Windows.
#include "zel_winrt.h"

#include <cstdlib>

extern "C" void* CoTaskMemAlloc(size_t size) {
  // Windows hands out a valid, distinct pointer for a zero-size request;
  // malloc(0) may return NULL.
  return std::malloc(size == 0 ? 1 : size);
}

extern "C" void CoTaskMemFree(void* block) { std::free(block); }
