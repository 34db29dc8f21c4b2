/*
 * Loads the library on the first call of Library and fills a table of function pointers by name; a
 * failure aborts the process, so callers only ever see a complete table.
 */
#include "host_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace tessamere::test {

namespace {

template <typename Fn> void Bind(void *handle, const char *name, Fn &slot) {
    void *symbol = dlsym(handle, name);
    if (!symbol) {
        std::fprintf(stderr, "%s lacks %s\n", LibraryPath(), name);
        std::abort();
    }
    // dlsym gives an object pointer; copying its bytes avoids a cast to a function pointer, which
    // C++ supports only conditionally.
    std::memcpy(&slot, &symbol, sizeof slot);
}

HostLibrary Load() {
    // RTLD_NOW makes an unresolved function fail here and not at its first call. The handle is
    // never closed, so the pointers stay valid.
    void *handle = dlopen(LibraryPath(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", LibraryPath(), dlerror());
        std::abort();
    }
    HostLibrary library{};
    Bind(handle, "ReadIniItemData", library.ReadIniItemData);
    Bind(handle, "WriteIniItemData", library.WriteIniItemData);
    Bind(handle, "ReadIniData", library.ReadIniData);
    Bind(handle, "WriteIniData", library.WriteIniData);
    return library;
}

} // namespace

const char *LibraryPath() {
    return TESSAMERE_LIBRARY_PATH;
}

const HostLibrary &Library() {
    static const HostLibrary library = Load();
    return library;
}

} // namespace tessamere::test
