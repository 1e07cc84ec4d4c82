/*
 * Checks a record for writes outside its listed fields, frees texts, and finds exports in modules
 * that are already loaded, never loading one itself.
 */
#include "records.h"

#include <zel_winrt.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace rig {

std::vector<std::size_t> changed_gap_bytes(const unsigned char* record, std::size_t size,
                                           const std::vector<Span>& fields, unsigned char pattern) {
    // Marking bytes first lets fields come in any order or overlap; one that reaches past the size
    // is cut off there.
    std::vector<bool> covered(size, false);
    for (const Span& f : fields)
        for (std::size_t i = f.offset; i < f.offset + f.size && i < size; ++i) covered[i] = true;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < size; ++i)
        if (!covered[i] && record[i] != pattern) changed.push_back(i);
    return changed;
}

void free_caller_text(char* text) { CoTaskMemFree(text); }

void* exported(const char* name) {
#if defined(_WIN32)
    HMODULE library = GetModuleHandleA("zel-dotnet.dll");
    if (!library) library = GetModuleHandleA(nullptr);  // linked statically
    return library ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
#else
    return dlsym(RTLD_DEFAULT, name);
#endif
}

}  // namespace rig
