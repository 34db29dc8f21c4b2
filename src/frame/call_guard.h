// What every export shares at the C boundary.
#pragma once

#include "../platform/cancel_shield.h"
#include "tessamere.h"

// An export whose calls are all inlined into it (across the library's files
// where the build optimizes at link time): after a system call the CPU's
// return predictions are lost, and each level of return above the call costs
// a mispredicted branch.
#define TESSAMERE_FLATTENED [[gnu::flatten]]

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
