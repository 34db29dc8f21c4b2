// One wait for the lock bounds the whole call: a writer that starts over on a
// file another program put in place keeps the deadline of its first open.
// The clock is the test's own and moves 100 ms at each look, so the bound
// passes in a fraction of a second.
#include "../support/child_process.h"
#include "../support/scratch.h"
#include "os_calls_by_name.h"
#include "tessamere.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tessamere::test {
namespace {

const std::string kOld = "[System Setup]\r\nKeep = 1\r\n";
const std::string kTheirs = "[System Setup]\r\nTheirs = 1\r\n";

// The child's state: the test's clock, and the program that replaces the file.
struct Program {
    long long now = 0;         // nanoseconds on the test's clock
    long long release = 0;     // when the program lets go of its file's lock
    int held = -1;             // its file, locked
    bool writerLocked = false; // the writer holds the lock of the file it opened
    int replacements = 0;
    std::string path, other;
};
Program gProgram;

int TestClock(clockid_t, timespec *at) {
    gProgram.now += 100'000'000;
    at->tv_sec = static_cast<time_t>(gProgram.now / 1'000'000'000);
    at->tv_nsec = static_cast<long>(gProgram.now % 1'000'000'000);
    return 0;
}

int WatchedLock(int fd, int operation) {
    // The program lets go of its file 4 s after it put it there.
    if (gProgram.held >= 0 && gProgram.now >= gProgram.release) {
        close(gProgram.held);
        gProgram.held = -1;
    }
    const int result = flock(fd, operation);
    if (result == 0 && (operation & LOCK_EX)) gProgram.writerLocked = true;
    return result;
}

// Once the writer has its lock, before its first write: the program renames
// a file of its own over the settings file, and holds that file's lock.
ssize_t WatchedWrite(int fd, const void *bytes, size_t size) {
    if (gProgram.writerLocked) {
        gProgram.writerLocked = false;
        WriteBytes(gProgram.other, kTheirs);
        const int fresh = open(gProgram.other.c_str(), O_RDONLY);
        flock(fresh, LOCK_EX);
        rename(gProgram.other.c_str(), gProgram.path.c_str());
        if (gProgram.held >= 0) close(gProgram.held);
        gProgram.held = fresh;
        gProgram.release = gProgram.now + 4'000'000'000LL;
        ++gProgram.replacements;
    }
    return write(fd, bytes, size);
}

IniResult WriteWhole(const char *path) {
    std::int32_t value = 42;
    IniItem item{"Speed", &value, IniInt};
    IniResult result = -1;
    CaptureStdout([&] { result = WriteIniData(path, &item, 1); });
    return result;
}

IniResult WriteOne(const char *path) {
    std::int32_t value = 42;
    return WriteIniItemData(path, "Speed", &value, IniInt);
}

// Each time the writer has locked the file, the program puts one of its own
// in place, locked for 4 s. With a wait per open the writer would start over
// up to kWriteAttempts times, 4 s each; with one per call it gives up 5 s
// after it began, having started over once.
TEST(LockDeadline, StartingOverKeepsTheFirstOpensDeadline) {
    for (IniResult (*writer)(const char *) : {WriteWhole, WriteOne}) {
        SCOPED_TRACE(writer == WriteWhole ? "WriteIniData" : "WriteIniItemData");
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        WriteBytes(path, kOld);
        // The child reports the test clock's reading at the return, in tenths
        // of a second, and its result in the low bits.
        ChildOutcome outcome = RunInChild(
            [&] {
                gProgram.path = path;
                gProgram.other = dir.File("theirs.tmp");
                gOsCalls.clock_gettime = TestClock;
                gOsCalls.flock = WatchedLock;
                gOsCalls.write = WatchedWrite;
                const IniResult result = writer(path.c_str());
                ResetOsCalls();
                const long long tenths = gProgram.now / 100'000'000;
                std::printf("returned %d at %lld.%lld s after %d replacements\n", result,
                            tenths / 10, tenths % 10, gProgram.replacements);
                return result != IniWriteFailed    ? 1
                       : gProgram.replacements < 2 ? 2
                       : tenths > 55               ? 3
                                                   : 0;
            },
            60);
        ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
        EXPECT_NE(outcome.status, 1) << "the write did not fail";
        EXPECT_NE(outcome.status, 2) << "the writer did not start over";
        EXPECT_NE(outcome.status, 3) << "the writer waited past its call's bound";
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(ReadBytes(path), kTheirs);
    }
}

} // namespace
} // namespace tessamere::test
