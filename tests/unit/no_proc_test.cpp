// Without /proc (a chroot or a sandbox that does not mount it), both writers
// create, replace and rewrite in place all the same, through a symlink too;
// the new content then has a hidden name from its creation.
#include "../support/scratch.h"
#include "hooked_calls.h"
#include "tessamere.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace tessamere::test {
namespace {

// Only the first six characters count: "/proc/self/fd/5" matches, while "/proc" alone does not.
bool InProc(const char *path) {
    return std::strncmp(path, "/proc/", 6) == 0;
}

// The -1 takes the replaced call's own type, int or ssize_t, and errno is set as the real call
// would leave it.
template <typename Result> Result Missing() {
    errno = ENOENT;
    return static_cast<Result>(-1);
}

TEST(NoProc, BothWritersCreateReplaceAndRewriteInPlace) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    WriteBytes(dir.File("target.ini"), "[System Setup]\r\n");
    ASSERT_EQ(symlink("target.ini", dir.File("link.ini").c_str()), 0);
    HookedCalls hooked([](const char *) { return Action::Pass; });
    gOsCalls.openat = [](int folder, const char *file, int flags, mode_t mode) {
        return InProc(file) ? Missing<int>()
                            : HookedCalls::Real().openat(folder, file, flags, mode);
    };
    gOsCalls.fstatat = [](int folder, const char *file, struct stat *info, int flags) {
        return InProc(file) ? Missing<int>()
                            : HookedCalls::Real().fstatat(folder, file, info, flags);
    };
    gOsCalls.readlinkat = [](int folder, const char *file, char *buffer, size_t size) {
        return InProc(file) ? Missing<ssize_t>()
                            : HookedCalls::Real().readlinkat(folder, file, buffer, size);
    };
    // An unprivileged process cannot link a file by its descriptor either.
    gOsCalls.linkat = [](int from, const char *fromPath, int to, const char *toPath, int flags) {
        // Refuses both ways to name an open file by its descriptor, the /proc path and
        // AT_EMPTY_PATH; a link from an ordinary name still goes through.
        return InProc(fromPath) || (flags & AT_EMPTY_PATH)
                   ? Missing<int>()
                   : HookedCalls::Real().linkat(from, fromPath, to, toPath, flags);
    };
    std::int32_t value = 0;
    IniItem item{"Speed", &value, IniInt};
    // settings.ini does not exist yet, so its first write creates it, while link.ini leads to a
    // target already there.
    for (const std::string &name : {path, dir.File("link.ini")}) {
        SCOPED_TRACE(name);
        value = 1;
        CaptureStdout([&] { EXPECT_EQ(WriteIniData(name.c_str(), &item, 1), IniOk) << "whole"; });
        value = 2;
        EXPECT_EQ(WriteIniItemData(name.c_str(), "Speed", &value, IniInt), IniOk) << "replace";
    }
    // Linked only after the replacements: second.ini reads 3 below only if the write kept the
    // shared file, since a rename over settings.ini would leave it at 2.
    ASSERT_EQ(link(path.c_str(), dir.File("second.ini").c_str()), 0);
    value = 3;
    EXPECT_EQ(WriteIniItemData(path.c_str(), "Speed", &value, IniInt), IniOk) << "in place";
    EXPECT_EQ(ReadBytes(dir.File("second.ini")), "[System Setup]\r\nSpeed= 3\r\n");
    // Had a write replaced the symlink itself, the target would still hold its bare section line.
    EXPECT_EQ(ReadBytes(dir.File("target.ini")), "[System Setup]\r\nSpeed= 2\r\n");
    // settings.ini, target.ini, link.ini and second.ini: the iterator lists hidden names too, so a
    // leftover one would make five.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              4);
}

} // namespace
} // namespace tessamere::test
