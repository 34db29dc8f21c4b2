// The check of the records that a batch call is given.
#pragma once

#include "tessamere.h"

#include <cstdint>

namespace tessamere {

// True when any of the first `count` records has a null key or value.
bool HasNullRecord(const IniItem *items, std::int32_t count);

} // namespace tessamere
