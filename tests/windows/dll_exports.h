// Tessamere.dll, loaded as a Windows host loads it.
#pragma once

#include "../support/case_table.h"

#include <string>

namespace tessamere::test {

// Loads Tessamere.dll from this program's folder with LoadLibraryA and finds
// the four functions by name and by ordinal. Returns false, with `fault`
// saying why, when it cannot be loaded, lacks a function, or a name and its
// ordinal lead to different addresses.
bool LoadExports(Exports &exports, std::string &fault);

} // namespace tessamere::test
