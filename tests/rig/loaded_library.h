// The library loaded at run time, as a host that loads it itself does
// (LoadLibrary / dlopen), from beside the running program, and its exports
// looked up by name. The file name comes from the build (ZEL_DOTNET_FILE).
#pragma once

#include <string>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <unistd.h>
#endif

namespace rig {

// Loaded for the life of the object, or until unload().
class LoadedLibrary {
public:
    LoadedLibrary() {
#if defined(_WIN32)
        handle_ = LoadLibraryA(ZEL_DOTNET_FILE);
#else
        handle_ = dlopen(path().c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~LoadedLibrary() { unload(); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // True when the library was loaded and is released now.
    bool unload() {
        if (!handle_) return false;
        void* h = handle_;
        handle_ = nullptr;
#if defined(_WIN32)
        return FreeLibrary(static_cast<HMODULE>(h)) != 0;
#else
        return dlclose(h) == 0;
#endif
    }

    template <class F>
    F* get(const char* name) const {
        if (!handle_) return nullptr;
#if defined(_WIN32)
        return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
        return reinterpret_cast<F*>(dlsym(handle_, name));
#endif
    }

private:
#if !defined(_WIN32)
    static std::string path() {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
        return dir.substr(0, dir.find_last_of('/') + 1) + ZEL_DOTNET_FILE;
    }
#endif
    void* handle_ = nullptr;
};

}  // namespace rig
