// What every export shares at the C boundary.
#pragma once

#include "tessamere.h"

#include <cstdint>

namespace tessamere {

// Runs an export's body; no C++ exception leaves the library, so a failure
// inside (memory that cannot be had) becomes `failure`.
template <typename Body> IniResult Guarded(IniResult failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// True when any of the first `count` records has a null key or value.
bool HasNullRecord(const IniItem *items, std::int32_t count);

} // namespace tessamere
