// The two writers, after the frame has checked their arguments.
#pragma once

#include "tessamere.h"

#include <cstdint>

namespace tessamere {

// Stores one setting in the "System Setup" section, leaving the rest of the file as it was.
IniResult WriteItem(const char *path, const char *key, const void *value, IniValueType type);

// Replaces the file with the header line and one line per record of a listed
// type; IniBadArgument, with nothing opened or echoed, when a record has a
// null key or value or a line too long.
IniResult WriteItems(const char *path, const IniItem *items, std::int32_t count);

} // namespace tessamere
