// What every export shares at the C boundary.
#pragma once

#include "../platform/cancel_shield.h"
#include "tessamere.h"

#include <cstdint>

namespace tessamere {

// Runs an export's body whole: no C++ exception leaves the library, so a
// failure inside (memory that cannot be had) becomes `failure`, and a thread
// cancellation waits until the body is done.
template <typename Body> IniResult Guarded(IniResult failure, Body body) noexcept {
    CancelShield shield;
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// True when any of the first `count` records has a null key or value.
bool HasNullRecord(const IniItem *items, std::int32_t count);

} // namespace tessamere
