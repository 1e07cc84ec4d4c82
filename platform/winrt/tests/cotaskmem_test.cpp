// CoTaskMemAlloc / CoTaskMemFree: the allocator of every text handed to the
// host application.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zel_winrt.h"

namespace {

class CoTaskMemSize : public ::testing::TestWithParam<size_t> {};

TEST_P(CoTaskMemSize, GivesAWritableAlignedBlockOfThatSize) {
  const size_t size = GetParam();
  auto* block = static_cast<unsigned char*>(CoTaskMemAlloc(size));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(double), 0u);
  // Every byte is ours (AddressSanitizer reports a short block here).
  std::memset(block, 0xA5, size);
  EXPECT_EQ(block[size - 1], 0xA5);
  auto* other = CoTaskMemAlloc(size);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, static_cast<void*>(block));
  CoTaskMemFree(other);
  CoTaskMemFree(block);
}

// 1: an empty text's NUL; 4097: just past a page; 1 MiB: a long text.
INSTANTIATE_TEST_SUITE_P(Sizes, CoTaskMemSize, ::testing::Values(1, 2, 17, 4097, size_t{1} << 20));

TEST(CoTaskMem, ZeroSizeGivesAValidDistinctPointer) {
  void* a = CoTaskMemAlloc(0);
  void* b = CoTaskMemAlloc(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  CoTaskMemFree(a);
  CoTaskMemFree(b);
}

#if defined(__SANITIZE_ADDRESS__)
#  define ZEL_ASAN 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define ZEL_ASAN 1
#  endif
#endif

TEST(CoTaskMem, ExhaustedMemoryGivesNull) {
#if defined(ZEL_ASAN)
  GTEST_SKIP() << "AddressSanitizer aborts on impossible requests";
#else
  EXPECT_EQ(CoTaskMemAlloc(SIZE_MAX), nullptr);
#endif
}

#if !defined(_WIN32)
// Outside Windows, .NET's Marshal.FreeCoTaskMem and Marshal.AllocCoTaskMem
// are free and malloc: blocks must cross between the two freely.
// (AddressSanitizer reports any mismatch of allocator and deallocator.)
TEST(CoTaskMem, BlocksAreTheCHeaps) {
  void* ours = CoTaskMemAlloc(32);
  ASSERT_NE(ours, nullptr);
  std::free(ours);

  void* theirs = std::malloc(32);
  ASSERT_NE(theirs, nullptr);
  CoTaskMemFree(theirs);
}
#endif

}  // namespace
