// The built shared object, loaded by path and looked up by name, as a host does.
#pragma once

#include "tessamere.h"

#include <string>

namespace tessamere::test {

struct HostLibrary {
    IniResult(TESSAMERE_CALL *ReadIniItemData)(const char *, const char *, void *, IniValueType);
    IniResult(TESSAMERE_CALL *WriteIniItemData)(const char *, const char *, const void *,
                                                IniValueType);
    IniResult(TESSAMERE_CALL *ReadIniData)(const char *, const IniItem *, int32_t);
    IniResult(TESSAMERE_CALL *WriteIniData)(const char *, const IniItem *, int32_t);
};

// The library loaded once for the test process; aborts the test run when it
// cannot be loaded or lacks one of the four names.
const HostLibrary &Library();

// The path of the built shared object.
const char *LibraryPath();

} // namespace tessamere::test
