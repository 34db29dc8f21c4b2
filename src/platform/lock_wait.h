// How long one call's writes wait for another writer's lock on the file.
#pragma once

#if !defined(_WIN32)
#include <ctime>
#endif

namespace tessamere {

// How long a call waits for another writer's lock on the file, all its opens
// together, before it gives up, leaving the file untouched.
inline constexpr int kLockWaitSeconds = 5;

// Where that wait ends: one point in time for every open of a call, so that a
// program that keeps replacing the file cannot hold the call.
struct LockDeadline {
#if defined(_WIN32)
    unsigned long start = 0; // the tick count when the wait began
#else
    timespec at = {}; // on the monotonic clock
#endif
};

// The deadline kLockWaitSeconds from now; false where the clock cannot tell.
bool StartLockWait(LockDeadline &deadline);

} // namespace tessamere
