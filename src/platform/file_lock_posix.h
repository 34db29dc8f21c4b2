// The writers' lock on one settings file on POSIX systems, awaited until a
// deadline on the monotonic clock.
#pragma once

#include "lock_wait.h"

#include <ctime>
#include <string>

namespace tessamere {

// True once `deadline` has passed (or the clock cannot tell).
bool Passed(const timespec &deadline);

enum class Wait { Locked, Replaced, Busy };

// Takes the exclusive lock on `fd`, the file of the entry `name` in `folder`,
// waiting until `deadline` at most (Busy after that). A file that another
// writer replaced meanwhile is left at once (Replaced): the lock to wait for
// is that of the file now in its place, free while the other writer ends its
// commit. Each pause sleeps to a point in time, so that no signal can
// stretch it. It lasts as long as the call has waited so far (a lock held
// briefly is had soon), 10 ms at most, and 0.1 ms once half the wait is
// gone: among the writers waiting for one file, those that waited longest
// try a hundred times as often as the others, and so have it first.
Wait Lock(int fd, int folder, const std::string &name, const timespec &deadline);

} // namespace tessamere
