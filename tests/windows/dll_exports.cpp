/*
 * Finds the DLL beside the running program by full path, then fills the four slots of Exports one
 * by one. The module stays loaded after success because the slots point into it.
 */
#include "dll_exports.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

namespace tessamere::test {

namespace {

// Finds `name` and `ordinal`, which must be one function, into `slot`.
template <typename Fn>
bool Bind(HMODULE dll, const char *name, WORD ordinal, Fn &slot, std::string &fault) {
    FARPROC byName = GetProcAddress(dll, name);
    FARPROC byOrdinal = GetProcAddress(dll, MAKEINTRESOURCEA(ordinal));
    if (!byName || !byOrdinal || byName != byOrdinal) {
        fault = name;
        if (!byName)
            fault += " not found by name";
        else if (!byOrdinal)
            fault += " not found by ordinal ";
        else
            fault += " is not the function of ordinal ";
        // Only the two messages that end in "ordinal " get the number, as in "ReadIniItemData is
        // not the function of ordinal 2".
        if (byName) fault += std::to_string(ordinal);
        return false;
    }
    static_assert(sizeof slot == sizeof byName);
    // FARPROC differs in type from the slot, so the pointer's bytes are copied; the assertion
    // above guards the size.
    std::memcpy(&slot, &byName, sizeof slot);
    return true;
}

} // namespace

bool LoadExports(Exports &exports, std::string &fault) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A truncated path returns the buffer size, MAX_PATH, so that length counts as failure too.
    if (length == 0 || length >= MAX_PATH) {
        fault = "cannot name this program's folder";
        return false;
    }
    std::string dllPath(path, length);
    dllPath = dllPath.substr(0, dllPath.find_last_of("\\/") + 1) + "Tessamere.dll";
    HMODULE dll = LoadLibraryA(dllPath.c_str());
    if (!dll) {
        fault = "cannot load " + dllPath + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // The chain stops at the first failure, so the fault names that function and later slots stay
    // unbound.
    return Bind(dll, "ReadIniData", 1, exports.ReadIniData, fault) &&
           Bind(dll, "ReadIniItemData", 2, exports.ReadIniItemData, fault) &&
           Bind(dll, "WriteIniData", 3, exports.WriteIniData, fault) &&
           Bind(dll, "WriteIniItemData", 4, exports.WriteIniItemData, fault);
}

} // namespace tessamere::test
