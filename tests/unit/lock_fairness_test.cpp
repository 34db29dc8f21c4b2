// 128 processes write one file at once, each write holding the lock about
// 8 ms: the mean wait is about a second, a fifth of the 5 s bound, so no
// write may fail on contention alone, the one that waited longest least of
// all. A flush is a fixed pause, so the contention is the same on any disk.
#include "../support/scratch.h"
#include "hooked_calls.h"
#include "platform/os_calls.h"
#include "tessamere.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

constexpr int kProcesses = 128;
constexpr int kWrites = 16; // by each process
// A flush that takes 5 ms, most of the lock's holder's own time.
int SlowFlush(int) {
    const timespec pause = {0, 5'000'000};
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
            gOsCalls.fsync = SlowFlush;
            char go;
            if (read(start[0], &go, 1) != 0) _exit(255);
            int failures = 0;
            const std::string key = std::string("P").append(std::to_string(p));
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

// The file a writer waits for is replaced by another writer's, whose lock is
// free at once, while the old one stays locked (the other writer still ends
// its commit): the waiter moves to the new file, instead of waiting for a
// lock that only guards a file no longer there.
TEST(LockFairness, AWaiterMovesToTheFileThatReplacedTheOneItWaitsFor) {
    const std::string theirs = "[System Setup]\r\nTheirs = 1\r\n";
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(w == 0 ? "WriteIniData" : "WriteIniItemData");
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        WriteBytes(path, "[System Setup]\r\nKeep = 1\r\n");
        const int held = open(path.c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        bool replaced = false;
        IniResult result = -1;
        {
            HookedCalls hooked([&](const char *name) {
                // At the writer's first pause it is waiting for the lock.
                if (!replaced && std::strcmp(name, "clock_nanosleep") == 0) {
                    replaced = true;
                    WriteBytes(dir.File("new.tmp"), theirs);
                    rename(dir.File("new.tmp").c_str(), path.c_str());
                }
                return Action::Pass;
            });
            std::int32_t value = 42;
            IniItem item{"Speed", &value, IniInt};
            CaptureStdout([&] {
                result = w == 0 ? WriteIniData(path.c_str(), &item, 1)
                                : WriteIniItemData(path.c_str(), "Speed", &value, IniInt);
            });
        }
        close(held);
        EXPECT_TRUE(replaced);
        EXPECT_EQ(result, IniOk);
        EXPECT_EQ(ReadBytes(path),
                  w == 0 ? "[System Setup]\r\nSpeed = 42\r\n" : theirs + "Speed= 42\r\n");
    }
}

} // namespace
} // namespace tessamere::test
