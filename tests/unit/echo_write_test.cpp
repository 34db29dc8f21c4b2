// A value line goes out in one write that raises no SIGPIPE where the kernel
// has one (pwritev2 with RWF_NOSIGNAL), after whatever the host's stdio
// stream still holds; after a call's first lines, and everywhere once the
// flag is refused, plain writes under the signal mask carry them.
#include "../support/child_process.h"
#include "echo/echo.h"
#include "platform/os_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <sys/uio.h>
#include <unistd.h>

namespace tessamere {
namespace {

constexpr int kNoSignal = 0x100; // RWF_NOSIGNAL

// Whether this kernel takes the flag, on a write to a pipe.
bool KernelTakesNoSignal() {
    int ends[2];
    if (pipe(ends) != 0) return false;
    char byte = 'x';
    iovec piece = {&byte, 1};
    bool taken = pwritev2(ends[1], &piece, 1, -1, kNoSignal) == 1;
    close(ends[0]);
    close(ends[1]);
    return taken;
}

// What a child saw, in memory it shares with the test.
struct Seen {
    int calls = 0;            // calls of the pwritev2 entry, all with the flag
    int brokenPipe = 0;       // of them, failed with EPIPE
    bool unflagged = false;   // a call without the flag
    int maskCalls = 0;        // calls of the signal mask entry
    int oneLineMaskCalls = 0; // of them, by a call of one line
    bool pendingSigpipe = false;
};

Seen *gSeen = nullptr;
bool gRefuse = false; // the entry answers as a kernel without the flag

ssize_t WatchedWrite(int fd, const iovec *pieces, int count, off_t offset, int flags) {
    ++gSeen->calls;
    gSeen->unflagged = gSeen->unflagged || (flags & kNoSignal) == 0;
    if (gRefuse) {
        errno = EOPNOTSUPP;
        return -1;
    }
    ssize_t put = ::pwritev2(fd, pieces, count, offset, flags);
    if (put < 0 && errno == EPIPE) ++gSeen->brokenPipe;
    return put;
}

int WatchedMask(int how, const sigset_t *set, sigset_t *old) {
    ++gSeen->maskCalls;
    return pthread_sigmask(how, set, old);
}

// In the child: the entries watched, and refusing the flag when `refuse`.
void Watch(bool refuse) {
    gRefuse = refuse;
    gOsCalls.pwritev2 = WatchedWrite;
    gOsCalls.pthread_sigmask = WatchedMask;
}

void EchoInt(std::int32_t number) {
    Echo echo;
    EchoValue(echo, IniInt, &number);
}

class EchoWrite : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { gSeen = seen_.Get(); }

    // Whether lines can go out by themselves in this run.
    bool Unsignalled() const { return !GetParam() && KernelTakesNoSignal(); }

private:
    test::SharedWithChildren<Seen> seen_;
};

TEST_P(EchoWrite, LinesKeepTheirPlaceAfterTheHostsOutput) {
    const bool refuse = GetParam();
    std::string out = test::PipedOutput([&] {
        Watch(refuse);
        // Held in the stream's buffer, whatever its mode: the stream must
        // carry the first line after it.
        std::printf("host: ");
        EchoInt(1);
        EchoInt(2);
        EchoInt(3);
        return 0;
    });
    EXPECT_EQ(out, "host: 1\n2\n3\n");
    // Unsignalled, the second and third lines each in one call; refused, the
    // second line's call is the last, as the refusal is remembered.
    EXPECT_EQ(gSeen->calls, Unsignalled() ? 2 : 1);
    EXPECT_FALSE(gSeen->unflagged);
}

// Past a call's first lines too, where each line is a plain write to the
// descriptor, text the host leaves in the stream meanwhile comes first.
TEST_P(EchoWrite, LaterLinesKeepTheirPlaceAfterTheHostsOutput) {
    const bool refuse = GetParam();
    constexpr std::int32_t kLines = 20;
    std::string expected;
    std::string out = test::PipedOutput([&] {
        Watch(refuse);
        Echo echo;
        for (std::int32_t i = 0; i < kLines; ++i) {
            if (i == kLines - 2) std::printf("host ");
            EchoValue(echo, IniInt, &i);
        }
        return 0;
    });
    for (int i = 0; i < kLines; ++i)
        expected += (i == kLines - 2 ? "host " : "") + std::to_string(i) + "\n";
    EXPECT_EQ(out, expected);
}

TEST_P(EchoWrite, BrokenPipeNeitherKillsNorLeavesASignal) {
    const bool refuse = GetParam();
    for (bool hostBlocks : {false, true}) {
        *gSeen = Seen{};
        test::ChildOutcome outcome = test::RunInChild([&] {
            Watch(refuse);
            std::signal(SIGPIPE, SIG_DFL);
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            if (hostBlocks) pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            int ends[2];
            if (pipe(ends) != 0) return 2;
            dup2(ends[1], 1);
            close(ends[1]);
            close(ends[0]);
            EchoInt(1);
            EchoInt(2); // the echo has ended: nothing is tried
            sigset_t pending;
            sigpending(&pending);
            gSeen->pendingSigpipe = sigismember(&pending, SIGPIPE) == 1;
            return 0;
        });
        const std::string where = hostBlocks ? "host blocks SIGPIPE" : "SIGPIPE not blocked";
        ASSERT_TRUE(outcome.exited) << where << ": killed by signal " << outcome.status;
        EXPECT_EQ(outcome.status, 0) << where;
        EXPECT_EQ(gSeen->calls, 1) << where;
        if (Unsignalled()) {
            // No signal at all, not even one for the host to take.
            EXPECT_EQ(gSeen->brokenPipe, 1) << where;
            EXPECT_FALSE(gSeen->pendingSigpipe) << where;
        } else {
            // The stream's write raised one under the mask: swallowed, unless
            // the host had blocked it itself.
            EXPECT_EQ(gSeen->pendingSigpipe, hostBlocks) << where;
        }
    }
}

// One call that writes many lines takes the mask once, for the lines after
// its first ones, and a broken pipe among those is swallowed; a call of one
// line takes no mask at all.
TEST_P(EchoWrite, ManyLinesOfOneCallTakeTheMaskOnce) {
    const bool refuse = GetParam();
    constexpr int kLines = 40;
    test::ChildOutcome outcome = test::RunInChild([&] {
        Watch(refuse);
        std::signal(SIGPIPE, SIG_DFL);
        int ends[2];
        if (pipe(ends) != 0) return 2;
        dup2(ends[1], 1);
        close(ends[1]);
        EchoInt(7);
        gSeen->oneLineMaskCalls = gSeen->maskCalls;
        {
            Echo echo;
            for (std::int32_t i = 0; i < kLines; ++i)
                EchoValue(echo, IniInt, &i);
            // The pipe holds every line so far; after it closes, the next
            // line's write fails and ends the echo.
            std::string expected = "7\n";
            for (int i = 0; i < kLines; ++i)
                expected += std::to_string(i) + "\n";
            std::string got(expected.size() + 1, '\0');
            if (read(ends[0], got.data(), got.size()) != static_cast<ssize_t>(expected.size()) ||
                got.compare(0, expected.size(), expected) != 0)
                return 3;
            close(ends[0]);
            std::int32_t more = 1;
            EchoValue(echo, IniInt, &more);
        }
        sigset_t pending;
        sigpending(&pending);
        gSeen->pendingSigpipe = sigismember(&pending, SIGPIPE) == 1;
        return 0;
    });
    ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.status;
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(gSeen->pendingSigpipe);
    // One pair for the many lines, and one for the single line where the
    // flag is refused.
    EXPECT_EQ(gSeen->oneLineMaskCalls, Unsignalled() ? 0 : 2);
    EXPECT_EQ(gSeen->maskCalls, gSeen->oneLineMaskCalls + 2);
    EXPECT_FALSE(gSeen->unflagged);
    if (Unsignalled()) {
        EXPECT_LT(gSeen->calls, kLines);
    }
}

INSTANTIATE_TEST_SUITE_P(Flag, EchoWrite, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "refused" : "as_the_kernel_answers");
                         });

} // namespace
} // namespace tessamere
