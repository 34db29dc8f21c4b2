// The built shared object, loaded by path and looked up by name, as a host does.
#pragma once

#include "case_table.h"

#include <string>

namespace tessamere::test {

using HostLibrary = Exports;

// The library loaded once for the test process; aborts the test run when it
// cannot be loaded or lacks one of the four names.
const HostLibrary &Library();

// The path of the built shared object.
const char *LibraryPath();

} // namespace tessamere::test
