// The two readers, after the frame has checked their arguments.
#pragma once

#include "tessamere.h"

#include <cstdint>

namespace tessamere {

// The first line whose key matches `key`, stored into `value` and echoed.
IniResult ReadItem(const char *path, const char *key, void *value, IniValueType type);

// Every record's key, searched forward from the previous match and once more
// from the top when not met before the end of the file.
IniResult ReadItems(const char *path, const IniItem *items, std::int32_t count);

} // namespace tessamere
