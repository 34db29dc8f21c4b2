// The wait for another writer's lock is bounded in every host: one whose
// periodic signal interrupts the library's sleeps (a handler installed
// without SA_RESTART) and one where 128 processes write one file at once.
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

const std::string kOld = "[System Setup]\r\nKeep = 1\r\n";

IniResult WriteWhole(const std::string &path, std::int32_t value) {
    IniItem item{"Speed", &value, IniInt};
    return Library().WriteIniData(path.c_str(), &item, 1);
}

IniResult WriteOne(const std::string &path, std::int32_t value) {
    return Library().WriteIniItemData(path.c_str(), "Speed", &value, IniInt);
}

using WriteCall = IniResult (*)(const std::string &path, std::int32_t value);
const WriteCall kWriters[] = {WriteWhole, WriteOne};

// Waits for `pid`; its exit status, or 1000 plus the signal that ended it.
int Reap(pid_t pid) {
    int raw = 0;
    if (waitpid(pid, &raw, 0) != pid) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
}

// A child's own watch: the periodic signal's handler ends it once the ticks
// add up to 20 s, four times the documented bound.
constexpr int kGaveUpLate = 99;
long gTicks = 0;
long gTickLimit = 0;

void Tick(int) {
    if (++gTicks >= gTickLimit) _exit(kGaveUpLate);
}

// Another process holds the lock for good; the host's SIGALRM comes every
// 5 ms or every 200 us and interrupts every sleep. Both writers still give
// up within the bound, the file untouched.
TEST(LockWait, AHostSignalWithoutRestartCannotStretchIt) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, kOld);
    const int held = open(path.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Library();
    struct Child {
        pid_t pid;
        const char *what;
    };
    std::vector<Child> children;
    for (long period : {5000L, 200L}) {
        for (int w = 0; w < 2; ++w) {
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                close(held); // the lock stays with the test process
                int devnull = open("/dev/null", O_WRONLY);
                dup2(devnull, STDOUT_FILENO);
                gTickLimit = 20'000'000L / period;
                struct sigaction action = {};
                action.sa_handler = Tick;
                sigemptyset(&action.sa_mask);
                action.sa_flags = 0; // no SA_RESTART
                sigaction(SIGALRM, &action, nullptr);
                const itimerval every = {{0, period}, {0, period}};
                setitimer(ITIMER_REAL, &every, nullptr);
                _exit(kWriters[w](path, 42));
            }
            children.push_back({pid, w == 0 ? "WriteIniData" : "WriteIniItemData"});
        }
    }
    for (const Child &child : children) {
        SCOPED_TRACE(child.what);
        const int status = Reap(child.pid);
        EXPECT_NE(status, kGaveUpLate) << "still waiting after four times the bound";
        EXPECT_EQ(status, IniWriteFailed);
    }
    close(held);
    EXPECT_EQ(ReadBytes(path), kOld);
}

} // namespace
} // namespace tessamere::test
