// A host in a seccomp sandbox whose filter answers one system call with
// EPERM: the writers and the echo go on by their stand-ins for that call, each
// case in a child process of its own with a real filter installed.
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessamere::test {
namespace {

const std::string kOld = "[System Setup]\r\nKeep = 1\r\n";

// Installs a filter that answers the system call `number` with EPERM and
// lets every other call through; false where the kernel refuses the filter.
bool RefuseWithEperm(long number) {
#if defined(__x86_64__)
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    (void)number;
    return false;
#endif
}

constexpr int kNoFilter = 125;

ino_t InodeOf(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Both writers over `path` (holding kOld), in a child behind the filter: 0
// when both gave IniOk with the right content, a second hard link `link`
// (when given) sharing it and, without one, the file replaced by a rename
// each time (a new file is made while the old one still holds its number).
int BothWriters(const std::string &path, const std::string &link) {
    WriteBytes(path, kOld);
    if (!link.empty() && ::link(path.c_str(), link.c_str()) != 0) return 10;
    ino_t before = InodeOf(path);
    auto replaced = [&] {
        const ino_t now = InodeOf(path);
        const bool changed = now != before;
        before = now;
        return link.empty() ? changed : !changed && ReadBytes(link) == ReadBytes(path);
    };
    std::int32_t value = 42;
    if (Library().WriteIniItemData(path.c_str(), "Speed", &value, IniInt) != IniOk) return 1;
    if (ReadBytes(path) != "[System Setup]\r\nKeep = 1\r\nSpeed= 42\r\n") return 2;
    if (!replaced()) return 3;
    IniItem item{"Speed", &value, IniInt};
    if (Library().WriteIniData(path.c_str(), &item, 1) != IniOk) return 4;
    if (ReadBytes(path) != "[System Setup]\r\nSpeed = 42\r\n") return 5;
    return replaced() ? 0 : 6;
}

TEST(Sandbox, ACallAnsweredWithEpermHasItsStandIn) {
    struct Case {
        const char *call;
        long number;
        bool linked; // in place, through a second hard link
    };
    const Case cases[] = {
        {"copy_file_range", SYS_copy_file_range, false},
        {"copy_file_range", SYS_copy_file_range, true},
        {"getrandom", SYS_getrandom, false},
        {"fallocate", SYS_fallocate, true},
    };
    Library();
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.call) + (test.linked ? ", in place" : ""));
        ScratchDir dir;
        const std::string path = dir.File("settings.ini");
        const std::string link = test.linked ? dir.File("link.ini") : "";
        ChildOutcome outcome = RunInChild([&] {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            return RefuseWithEperm(test.number) ? BothWriters(path, link) : kNoFilter;
        });
        if (outcome.exited && outcome.status == kNoFilter) GTEST_SKIP() << "no seccomp filter";
        ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
        EXPECT_EQ(outcome.status, 0) << "the step that failed";
    }
    // The echo's one write: every line still reaches standard output.
    const std::string echoed = PipedOutput([] {
        if (!RefuseWithEperm(SYS_pwritev2)) return kNoFilter;
        ScratchDir dir;
        std::int32_t speed = 42;
        char name[] = "abc";
        IniItem items[] = {{"Speed", &speed, IniInt}, {"Name", name, IniString}};
        return Library().WriteIniData(dir.File("settings.ini").c_str(), items, 2);
    });
    if (echoed.find("exit status 125") != std::string::npos) GTEST_SKIP() << "no seccomp filter";
    EXPECT_EQ(echoed, "42\nabc\n");
}

} // namespace
} // namespace tessamere::test
