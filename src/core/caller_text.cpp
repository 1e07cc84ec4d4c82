/*
 * Hands texts to and from the caller, taking blocks from one replaceable allocator slot. The key
 * variant handles only an empty text in a null field itself and passes every other case to the
 * plain one.
 */
#include "core/caller_text.h"

#include <cstring>

#include <zel_winrt.h>

namespace zel_dotnet {
namespace core {

namespace {

void* task_allocate(std::size_t size) { return CoTaskMemAlloc(size); }

TextAllocator& allocator() {
    // Function-local, so the slot is set by its first use, even during static initialisation.
    static TextAllocator current = &task_allocate;
    return current;
}

}  // namespace

void give_caller_text(const mw::AString& text, char*& field) {
    const std::size_t length = text.size();
    if (length == 0) return;
    void* block = allocator()(length + 1);
    if (!block) return;
    // The terminator is copied too: "abc" has size 3 and fills 4 bytes.
    std::memcpy(block, text.c_str(), length + 1);
    field = static_cast<char*>(block);
}

void give_caller_key(const mw::AString& text, char*& field) {
    if (text.size() != 0 || field != nullptr) return give_caller_text(text, field);
    void* block = allocator()(1);
    if (!block) return;  // as any failed allocation: the field stays null
    *static_cast<char*>(block) = '\0';
    field = static_cast<char*>(block);
}

mw::AString caller_text(const char* text) { return text ? mw::AString(text) : mw::AString(); }

TextAllocator replace_text_allocator(TextAllocator replacement) {
    TextAllocator previous = allocator();
    // Null restores the default, so the slot never holds a null pointer.
    allocator() = replacement ? replacement : &task_allocate;
    return previous;
}

}  // namespace core
}  // namespace zel_dotnet
