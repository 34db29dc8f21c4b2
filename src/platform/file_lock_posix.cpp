/*
 * Waits for a writer's flock on a settings file by polling without blocking, under one deadline on
 * the monotonic clock. StartLockWait must set that deadline first, since Lock works out from it
 * how long the wait has lasted. Passed and Lock both treat an unreadable clock as time run out.
 */
#include "file_lock_posix.h"
#include "os_calls.h"
#include "path_resolution_posix.h"

#include <algorithm>
#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>

namespace tessamere {

namespace {

constexpr long long kSecond = 1'000'000'000; // nanoseconds

bool Now(timespec &now) {
    return Retried(gOsCalls.clock_gettime, CLOCK_MONOTONIC, &now) == 0;
}

// `at` moved on by `span` nanoseconds.
timespec After(timespec at, long long span) {
    // The sum carries into seconds: 999,950,000 ns plus 100,000 gives one more second and 50,000
    // ns. `span` must not be negative.
    span += at.tv_nsec;
    at.tv_sec += static_cast<time_t>(span / kSecond);
    at.tv_nsec = static_cast<long>(span % kSecond);
    return at;
}

// The nanoseconds from `from` to `to`, negative when `to` comes first.
long long Between(const timespec &from, const timespec &to) {
    return (to.tv_sec - from.tv_sec) * kSecond + (to.tv_nsec - from.tv_nsec);
}

} // namespace

bool StartLockWait(LockDeadline &deadline) {
    if (!Now(deadline.at)) return false;
    deadline.at = After(deadline.at, kLockWaitSeconds * kSecond);
    return true;
}

bool Passed(const timespec &deadline) {
    timespec now;
    return !Now(now) || Between(now, deadline) <= 0;
}

Wait Lock(int fd, int folder, const std::string &name, const timespec &deadline) {
    constexpr long long kShortest = 100'000, kLongest = 10'000'000; // nanoseconds
    struct stat own;
    bool known = false;
    for (;;) {
        if (Retried(gOsCalls.flock, fd, LOCK_EX | LOCK_NB) == 0) return Wait::Locked;
        timespec now;
        // errno is tested first, as reading the clock may overwrite it.
        if (errno != EWOULDBLOCK || !Now(now)) return Wait::Busy;
        const long long left = Between(now, deadline);
        if (left <= 0 || (!known && Retried(gOsCalls.fstat, fd, &own) != 0)) return Wait::Busy;
        known = true;
        if (!EntryIs(folder, name, own)) return Wait::Replaced;
        const long long waited = kLockWaitSeconds * kSecond - left;
        // After 3 ms waited, with more than that left, the pause is 3 ms; `left` caps it at the
        // deadline.
        const long long span =
            std::min(waited < left ? std::clamp(waited, kShortest, kLongest) : kShortest, left);
        const timespec wake = After(now, span);
        Retried(gOsCalls.clock_nanosleep, CLOCK_MONOTONIC, TIMER_ABSTIME, &wake);
    }
}

} // namespace tessamere
