// Temporary names beside a settings file stay within NAME_MAX, whatever the
// length of the file's own name, also where every new file needs a name from
// its creation (no O_TMPFILE).
#include "../support/scratch.h"
#include "hooked_calls.h"
#include "platform/temporary_name.h"
#include "tessamere.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace tessamere::test {
namespace {

TEST(SiblingName, ShortensTheNameNeverTheSuffixNorACharacter) {
    struct Case {
        std::string target;
        std::string want;
    };
    const std::string suffix = ".0123456789abcdef.7.fedcba9876543210.tmp"; // 40 bytes
    const std::string e = "\xC3\xA9";                                      // one character
    const Case cases[] = {
        {"dir/settings.ini", "dir/.settings.ini" + suffix},
        {"settings.ini", ".settings.ini" + suffix},
        {"/a/" + std::string(214, 'n'), "/a/." + std::string(214, 'n') + suffix},
        {"/a/" + std::string(215, 'n'), "/a/." + std::string(214, 'n') + suffix},
        {"/a/" + std::string(255, 'n'), "/a/." + std::string(214, 'n') + suffix},
        // The cut at 214 bytes would split the 108th character.
        {[&] {
             std::string wide;
             for (int i = 0; i < 120; ++i)
                 wide += e;
             return "b/" + wide;
         }(),
         [&] {
             std::string wide;
             for (int i = 0; i < 107; ++i)
                 wide += e;
             return "b/." + wide + suffix;
         }()},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(SiblingName(test.target, "/", suffix), test.want) << test.target;
    }
}

// Each new file gets a name at its creation where the file system has no
// unnamed files, or a sandbox refuses them and the rename that keeps a name
// from being taken: the new content's and the in-place copy's, both beside a
// file whose name is 255 bytes long.
int gUnnamedError = 0; // the error of an O_TMPFILE open
int gRename2Error = 0; // the error of renameat2, or 0 for the real call

TEST(SiblingName, NamedTemporariesBesideALongName) {
    struct Case {
        const char *name;
        int unnamed;
        int rename2;
    };
    const Case cases[] = {
        {"no unnamed files", EOPNOTSUPP, 0},
        {"a sandbox answering EPERM", EPERM, EPERM},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ScratchDir dir;
        const std::string path = dir.File(std::string(251, 'n') + ".ini");
        HookedCalls hooked([](const char *) { return Action::Pass; });
        gUnnamedError = test.unnamed;
        gRename2Error = test.rename2;
        gOsCalls.openat = [](int folder, const char *file, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = gUnnamedError;
                return -1;
            }
            return HookedCalls::Real().openat(folder, file, flags, mode);
        };
        gOsCalls.renameat2 = [](int from, const char *fromPath, int to, const char *toPath,
                                unsigned flags) {
            if (gRename2Error == 0)
                return HookedCalls::Real().renameat2(from, fromPath, to, toPath, flags);
            errno = gRename2Error;
            return -1;
        };
        std::int32_t value = 1;
        IniItem item{"Speed", &value, IniInt};
        CaptureStdout([&] {
            EXPECT_EQ(WriteIniData(path.c_str(), &item, 1), IniOk) << "created";
            value = 2;
            EXPECT_EQ(WriteIniData(path.c_str(), &item, 1), IniOk) << "replaced";
        });
        value = 3;
        EXPECT_EQ(WriteIniItemData(path.c_str(), "Speed", &value, IniInt), IniOk) << "replaced";
        ASSERT_EQ(link(path.c_str(), dir.File("link.ini").c_str()), 0);
        value = 4;
        EXPECT_EQ(WriteIniItemData(path.c_str(), "Speed", &value, IniInt), IniOk) << "in place";
        EXPECT_EQ(ReadBytes(path), "[System Setup]\r\nSpeed= 4\r\n");
        EXPECT_EQ(ReadBytes(dir.File("link.ini")), "[System Setup]\r\nSpeed= 4\r\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator()),
                  2);
    }
}

} // namespace
} // namespace tessamere::test
