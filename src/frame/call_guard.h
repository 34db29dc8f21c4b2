// What every export shares at the C boundary.
#pragma once

#include "../platform/cancel_shield.h"
#include "tessamere.h"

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

} // namespace tessamere
