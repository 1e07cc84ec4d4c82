// The target ABI that the interface records and the middleware rely on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "abi_probe.h"

#if defined(_WIN32)
#  include <windows.h>
#endif

namespace {

// Interface records use the natural alignment of a 32-bit Windows process:
// doubles and 64-bit integers on 8-byte boundaries, pointers and 32-bit
// integers on 4, booleans one byte. (i686 Linux would put doubles and
// 64-bit integers on 4-byte boundaries inside structs: not our target.)
struct DoubleAfterInt {
  int32_t i;
  double d;
};
struct Int64AfterBool {
  bool b;
  int64_t x;
};
struct Nested {
  int32_t i;
  DoubleAfterInt inner;
};
struct TextAfterBools {
  bool a;
  bool b;
  const char* text;
};

static_assert(offsetof(DoubleAfterInt, d) == 8, "double is 8-aligned in records");
static_assert(sizeof(DoubleAfterInt) == 16 && alignof(DoubleAfterInt) == 8, "");
static_assert(offsetof(Int64AfterBool, x) == 8, "int64_t is 8-aligned in records");
static_assert(sizeof(Int64AfterBool) == 16 && alignof(Int64AfterBool) == 8, "");
static_assert(offsetof(Nested, inner) == 8, "a sub-record keeps its 8-byte alignment");
static_assert(sizeof(bool) == 1 && offsetof(TextAfterBools, b) == 1, "booleans are one byte");
static_assert(sizeof(int) == 4, "int is 32 bits");

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4, "32-bit pointers");
static_assert(sizeof(long) == 4, "long is 32 bits on Windows");
static_assert(offsetof(TextAfterBools, text) == 4, "pointers are 4-aligned");
static_assert(sizeof(TextAfterBools) == 8, "");
// Exports and the host's callbacks use cdecl (the caller removes the
// arguments); it must stay the default, i.e. no -mrtd.
static_assert(std::is_same<void (*)(int), void(__cdecl*)(int)>::value,
              "the default calling convention is cdecl");
#endif

#if defined(_WIN32)
TEST(Abi, CExportIsFoundByItsUndecoratedName) {
  // Platform invoke looks exports up by name: a decorated name (_name,
  // name@8) would not be found.
  const HMODULE probe = LoadLibraryA("zel_abi_probe.dll");
  ASSERT_NE(probe, nullptr);
  const FARPROC found = GetProcAddress(probe, "zel_abi_probe_add");
  ASSERT_NE(found, nullptr);
  using Add = int(__cdecl*)(int, int);
  const auto add = reinterpret_cast<Add>(reinterpret_cast<void (*)()>(found));
  EXPECT_EQ(add(40, 2), 42);
}
#endif

}  // namespace
