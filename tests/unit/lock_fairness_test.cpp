// 128 processes write one file at once, each write holding the lock about
// 7 ms: the mean wait is under a second, a fifth of the 5 s bound, so no
// write may fail on contention alone, the one that waited longest least of
// all. The processes' clock runs five times as fast as the real one (the
// lock's bound passes in 1 s) and a flush is a fixed pause, so the
// contention is the same on any disk.
#include "../support/scratch.h"
#include "platform/os_calls.h"
#include "tessamere.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

constexpr int kProcesses = 128;
constexpr int kWrites = 20; // by each process
constexpr long long kFaster = 5;

int FastClock(clockid_t clock, timespec *at) {
    if (clock_gettime(clock, at) != 0) return -1;
    if (clock != CLOCK_MONOTONIC) return 0;
    const long long now = (at->tv_sec * 1'000'000'000LL + at->tv_nsec) * kFaster;
    at->tv_sec = static_cast<time_t>(now / 1'000'000'000);
    at->tv_nsec = static_cast<long>(now % 1'000'000'000);
    return 0;
}

int FastSleep(clockid_t clock, int flags, const timespec *until) {
    const long long at = (until->tv_sec * 1'000'000'000LL + until->tv_nsec) / kFaster;
    const timespec real = {static_cast<time_t>(at / 1'000'000'000),
                           static_cast<long>(at % 1'000'000'000)};
    const int error = clock_nanosleep(clock, flags, &real, nullptr);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

// A flush that takes 0.8 ms, the lock's holder's own time.
int SlowFlush(int) {
    const timespec pause = {0, 800'000};
    nanosleep(&pause, nullptr);
    return 0;
}

TEST(LockFairness, ManyProcessesOnOneFileAllWithinTheBound) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, "[System Setup]\r\n");
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    std::fflush(nullptr);
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(120);
            close(start[1]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            gOsCalls.clock_gettime = FastClock;
            gOsCalls.clock_nanosleep = FastSleep;
            gOsCalls.fsync = SlowFlush;
            char go;
            if (read(start[0], &go, 1) != 0) _exit(255);
            int failures = 0;
            const std::string key = "P" + std::to_string(p);
            for (std::int32_t i = 0; i < kWrites; ++i) {
                IniItem item{key.c_str(), &i, IniInt};
                failures += (i % 2 ? WriteIniItemData(path.c_str(), key.c_str(), &i, IniInt)
                                   : WriteIniData(path.c_str(), &item, 1)) != IniOk;
            }
            _exit(failures);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    close(start[0]);
    close(start[1]); // all start at once
    int failures = 0, lost = 0;
    for (pid_t pid : children) {
        int raw = 0;
        waitpid(pid, &raw, 0);
        if (WIFEXITED(raw))
            failures += WEXITSTATUS(raw);
        else
            ++lost;
    }
    std::printf("%d of %d writes failed\n", failures, kProcesses * kWrites);
    EXPECT_EQ(lost, 0) << "processes killed";
    EXPECT_EQ(failures, 0) << "writes that gave up on contention alone";
}

} // namespace
} // namespace tessamere::test
