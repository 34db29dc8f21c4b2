// A sandbox that answers a call with EPERM (a seccomp filter does so where
// the kernel would have the call) takes nothing from the writers or the echo
// where the call has a stand-in: the bytes go through memory, the echo by
// plain writes, the names come from another random source, the in-place
// rewrite goes on without reserving its space.
#include "../support/child_process.h"
#include "../support/scratch.h"
#include "hooked_calls.h"
#include "tessamere.h"
#include "writer_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere::test {
namespace {

std::size_t EntryCount(const std::string &dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

// /dev/urandom refused too, for the case where no random source answers.
int NoUrandom(int folder, const char *file, int flags, mode_t mode) {
    if (std::strcmp(file, "/dev/urandom") == 0) {
        errno = EACCES;
        return -1;
    }
    return HookedCalls::Real().openat(folder, file, flags, mode);
}

// Every call of one entry refused, for both writers over a file, by the
// rename (which stays the road taken) and in place (a second hard link).
TEST(RefusedCalls, EveryWriteStillLandsOnItsRoad) {
    struct Case {
        const char *entry;
        bool linked;    // a second hard link: in place
        bool noUrandom; // /dev/urandom cannot be opened either
    };
    const Case cases[] = {
        {"copy_file_range", false, false}, {"copy_file_range", true, false},
        {"getrandom", false, false},       {"getrandom", false, true},
        {"getrandom", true, false},        {"fallocate", true, false},
    };
    for (const Case &test : cases) {
        int refused = 0; // by either writer
        for (const Writer &writer : kWriters) {
            SCOPED_TRACE(std::string(writer.name) + ", every " + test.entry + " refused" +
                         (test.linked ? ", in place" : "") +
                         (test.noUrandom ? ", no /dev/urandom" : ""));
            ScratchDir dir;
            const std::string path = dir.File("settings.ini");
            WriteBytes(path, kOld);
            if (test.linked) {
                ASSERT_EQ(link(path.c_str(), dir.File("link.ini").c_str()), 0);
            }
            struct stat before, after;
            ASSERT_EQ(stat(path.c_str(), &before), 0);
            IniResult result = -1;
            {
                HookedCalls hooked([&](const char *name) {
                    if (std::strcmp(name, test.entry) != 0) return Action::Pass;
                    ++refused;
                    errno = EPERM;
                    return Action::Fail;
                });
                if (test.noUrandom) gOsCalls.openat = NoUrandom;
                result = writer.call(path.c_str());
            }
            EXPECT_EQ(result, IniOk);
            EXPECT_EQ(ReadBytes(path), writer.fromOld);
            ASSERT_EQ(stat(path.c_str(), &after), 0);
            if (test.linked) {
                EXPECT_EQ(ReadBytes(dir.File("link.ini")), writer.fromOld);
                EXPECT_EQ(after.st_ino, before.st_ino);
            } else {
                EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place, not replaced";
            }
            EXPECT_EQ(EntryCount(dir.Path()), test.linked ? 2u : 1u) << "a file left beside it";
        }
        EXPECT_GT(refused, 0) << test.entry << " was never called";
    }
}

// The echo's flagged write refused: every line still goes out, by plain
// writes (in a child, as the refusal is remembered for the library's life).
TEST(RefusedCalls, TheEchoGoesOnByPlainWrites) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    const std::string output = PipedOutput([&] {
        HookedCalls hooked([](const char *name) {
            if (std::strcmp(name, "pwritev2") != 0) return Action::Pass;
            errno = EPERM;
            return Action::Fail;
        });
        std::int32_t speed = 42;
        char name[] = "abc";
        unsigned char fast = 1;
        IniItem items[] = {
            {"Speed", &speed, IniInt}, {"Name", name, IniString}, {"Fast", &fast, IniBool}};
        for (int round = 0; round < 2; ++round)
            if (WriteIniData(path.c_str(), items, 3) != IniOk) return 1;
        return 0;
    });
    EXPECT_EQ(output, "42\nabc\n1\n42\nabc\n1\n");
}

} // namespace
} // namespace tessamere::test
