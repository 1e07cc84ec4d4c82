// Texts crossing the interface records: to the caller as fresh blocks of the
// COM task allocator (the caller frees them), from the caller as copies.
#pragma once

#include <cstddef>

#include "middleware/middleware.h"

namespace zel_dotnet {
namespace core {

// Sets `field` to a new block holding `text` and its NUL. An empty text, or
// an allocation that fails, leaves `field` as it was; what it held before is
// never freed or reused.
void give_caller_text(const mw::AString& text, char*& field);

// As give_caller_text, except that an empty text given to a null field
// stores a fresh empty block (its NUL alone): the name of a list entry,
// which ends the list when null, so that the entry keeps its place when the
// record is sent back. A field the caller had set keeps the rule above.
void give_caller_key(const mw::AString& text, char*& field);

// The caller's NUL-terminated text as a middleware string; null reads as an
// empty text.
mw::AString caller_text(const char* text);

// The allocator behind give_caller_text (CoTaskMemAlloc unless replaced).
// Tests replace it to make allocations fail; answers the one it replaced.
using TextAllocator = void* (*)(std::size_t);
TextAllocator replace_text_allocator(TextAllocator allocator);

}  // namespace core
}  // namespace zel_dotnet
