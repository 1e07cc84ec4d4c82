// The shared library exports exactly the expected names, undecorated, and
// each name leads to the function the header declares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zel_dotnet.h"

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <elf.h>
#  include <link.h>
#endif

// Checks the library from the outside in three ways: the names in the loaded binary's own export
// table, the addresses the loader finds for those names, and calls through explicitly typed
// pointers. One expected list serves both name tests, so the table and the look-up are held to the
// same names. Platform-specific helpers read the table from the mapped image on Windows and from
// the shared object's file elsewhere. Both sides are sorted before they are compared, so the order
// of the table does not matter. The function declared here reports success as 0.
extern "C" int zel_header_c_check(void);  // header_check.c

namespace {

// The name is compared byte for byte with the export table, so it must have the exact spelling and
// case; the pointer is only compared, not called.
struct Expected {
    const char* name;
    void* function;  // as this executable imports it
};

// Built at run time: in a constant initializer a Win32 compiler would take
// the address of the import thunk instead of the imported function.
std::vector<Expected> expected_exports() {
    // A new export needs a line here as well: the comparison is exact, so a name missing from this
    // list fails just as an extra one does. The cast to void* drops the signature, which this list
    // therefore does not check.
    std::vector<Expected> e;
    auto add = [&e](const char* name, void* function) { e.push_back({name, function}); };
    add("zel_connect", reinterpret_cast<void*>(&zel_connect));
    add("zel_disconnect", reinterpret_cast<void*>(&zel_disconnect));
    add("zel_startCalibration", reinterpret_cast<void*>(&zel_startCalibration));
    add("zel_abort", reinterpret_cast<void*>(&zel_abort));
    add("startAccuracyCheck", reinterpret_cast<void*>(&startAccuracyCheck));
    add("zel_acquisition_byCount", reinterpret_cast<void*>(&zel_acquisition_byCount));
    add("zel_acquisition_byDuration", reinterpret_cast<void*>(&zel_acquisition_byDuration));
    add("zel_request_stop_measure", reinterpret_cast<void*>(&zel_request_stop_measure));
    add("zel_reset_configuration", reinterpret_cast<void*>(&zel_reset_configuration));
    add("zel_set_logLevel", reinterpret_cast<void*>(&zel_set_logLevel));
    add("zel_get_characteristics", reinterpret_cast<void*>(&zel_get_characteristics));
    add("zel_set_characteristics", reinterpret_cast<void*>(&zel_set_characteristics));
    add("zel_start_measure", reinterpret_cast<void*>(&zel_start_measure));
    add("zel_get_lastMeasure", reinterpret_cast<void*>(&zel_get_lastMeasure));
    add("getLastMeasures", reinterpret_cast<void*>(&getLastMeasures));
    add("zel_get_measure", reinterpret_cast<void*>(&zel_get_measure));
    add("zel_get_configuration", reinterpret_cast<void*>(&zel_get_configuration));
    add("zel_set_configuration", reinterpret_cast<void*>(&zel_set_configuration));
    add("zel_registerObserver", reinterpret_cast<void*>(&zel_registerObserver));
    add("zel_unregisterObserver", reinterpret_cast<void*>(&zel_unregisterObserver));
    return e;
}

// Sorting is by byte value, as for the names read from the binary; getLastMeasures thus comes
// first and the zel_ names last.
std::vector<std::string> sorted_expected_names() {
    std::vector<std::string> names;
    for (const Expected& e : expected_exports()) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

#if defined(_WIN32)

// The handle is borrowed: GetModuleHandleA adds no reference, so it must not be freed. It is null
// when no module of that name is loaded.
HMODULE library() { return GetModuleHandleA(ZEL_DOTNET_FILE); }

// The names in the export directory of the loaded DLL.
std::vector<std::string> exported_names(HMODULE module, DWORD* functions) {
    // A module handle is the address where the image is mapped, so the relative addresses in its
    // headers can be added to it directly, without translation to file offsets.
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The 32-bit header layout is assumed; the data directories lie at another offset in a 64-bit
    // image.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    *functions = 0;
    // A zero address means the image has no export directory; the caller then gets no names and a
    // count of 0.
    if (dir.VirtualAddress == 0) return names;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* name_rvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + name_rvas[i]));
    *functions = exports->NumberOfFunctions;
    return names;
}

#else

std::string library_path() {
    // The loader is asked which object holds zel_connect, so the file examined is the one in use
    // and not a configured path.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&zel_connect), &info) || !info.dli_fname) return std::string();
    return info.dli_fname;
}

// The defined global and weak symbols of the shared object's dynamic symbol
// table, read from the file.
std::vector<std::string> exported_names(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    // A file that could not be opened reads as empty and ends here; the empty list then fails the
    // comparison.
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // For a dynamic symbol section, sh_link is the index of the section that holds its names;
        // st_name below is an offset into that section.
        const Elf64_Shdr& strtab = sections[sections[i].sh_link];
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
        const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (std::size_t s = 0; s < count; ++s) {
            const unsigned bind = ELF64_ST_BIND(syms[s].st_info);
            // Undefined entries are what the library imports from others, and local ones cannot be
            // linked against; neither is an export.
            if (syms[s].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            names.emplace_back(file.data() + strtab.sh_offset + syms[s].st_name);
        }
    }
    return names;
}

#endif

}  // namespace

TEST(Exports, TheLibraryExportsExactlyTheExpectedNames) {
#if defined(_WIN32)
    HMODULE module = library();
    ASSERT_NE(module, nullptr);
    DWORD functions = 0;
    std::vector<std::string> names = exported_names(module, &functions);
    // The function count also includes slots exported by ordinal alone, so 21 slots with 20 names
    // would fail here although the names match.
    EXPECT_EQ(functions, names.size()) << "exports without a name";
#else
    const std::string path = library_path();
    ASSERT_FALSE(path.empty());
    std::vector<std::string> names = exported_names(path);
#endif
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, sorted_expected_names());
}

TEST(Exports, EachNameLeadsToTheDeclaredFunction) {
    for (const Expected& e : expected_exports()) {
        SCOPED_TRACE(e.name);
#if defined(_WIN32)
        void* found = reinterpret_cast<void*>(GetProcAddress(library(), e.name));
#else
        // The default search goes through the loaded objects in order and takes the first
        // definition, so equality also shows that no other object provides the name first.
        void* found = dlsym(RTLD_DEFAULT, e.name);
#endif
        EXPECT_NE(found, nullptr);
        EXPECT_EQ(found, e.function);
    }
}

// Called through pointers of the declared types, as a host that loads the
// library would: the exports answer without a server.
TEST(Exports, AnswerThroughTheirDeclaredTypes) {
    // These initializations compile only if parameters, result and calling convention match the
    // header, which makes the declarations themselves part of the test.
    int32_t (ZEL_CALL * by_count)(int32_t) = &zel_acquisition_byCount;
    int32_t (ZEL_CALL * by_duration)(int64_t) = &zel_acquisition_byDuration;
    bool (ZEL_CALL * log_level)(int32_t, int32_t) = &zel_set_logLevel;
    int32_t (ZEL_CALL * connect)(const char*, const char*) = &zel_connect;
    // Nothing connects first, so these are the answers given without a connection; the null
    // address and port give -1 instead.
    EXPECT_EQ(by_count(1), 2);
    EXPECT_EQ(by_duration(INT64_C(-1500000)), 2);
    EXPECT_FALSE(log_level(1, 2));
    EXPECT_EQ(connect(nullptr, nullptr), -1);
}

TEST(Exports, TheHeaderServesACHost) { EXPECT_EQ(zel_header_c_check(), 0); }
