// A whole-file write that cannot store its text in full must say so and must
// not leave a torn file behind.
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere::test {
namespace {

// The write runs in a child process because the lowered limit, hard as well as soft, would
// otherwise bind the test process too. One 900-byte value alone passes the 100-byte limit, while
// the 26-byte old file is stored before the limit is set.
TEST(WholeFileWrite, FileSizeLimitGivesWriteFailedAndKeepsOldFile) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    const std::string old = "[System Setup]\r\nKeep = 1\r\n";
    WriteBytes(path, old);
    std::string big(900, 'v');
    ChildOutcome outcome = RunInChild([&] {
        // Passing the limit raises SIGXFSZ, which by default kills the process; when it is
        // ignored, the write fails with an error instead, and the child lives to return the
        // library's result.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        IniItem items[] = {{"A", big.data(), IniString}, {"B", big.data(), IniString}};
        return Library().WriteIniData(path.c_str(), items, 2);
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, IniWriteFailed);
    EXPECT_EQ(ReadBytes(path), old);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WholeFileWrite, MissingDirectoryGivesOpenFailedAndNoEcho) {
    ScratchDir dir;
    std::int32_t value = 1;
    IniItem item{"A", &value, IniInt};
    IniResult result = -1;
    std::string echo = CaptureStdout(
        [&] { result = Library().WriteIniData(dir.File("no/such.ini").c_str(), &item, 1); });
    EXPECT_EQ(result, IniOpenFailed);
    EXPECT_EQ(echo, "");
}

TEST(WholeFileWrite, KeepsPermissionBitsAndSymlink) {
    ScratchDir dir;
    const std::string target = dir.File("real.ini");
    const std::string link = dir.File("link.ini");
    WriteBytes(target, "old\r\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // The target is a relative name, so it is resolved from the link's own directory.
    ASSERT_EQ(symlink("real.ini", link.c_str()), 0);
    std::int32_t value = 5;
    IniItem item{"A", &value, IniInt};
    CaptureStdout([&] { EXPECT_EQ(Library().WriteIniData(link.c_str(), &item, 1), IniOk); });
    // is_symlink looks at the link itself, so a writer that put a plain file in its place is
    // caught here.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), "[System Setup]\r\nA = 5\r\n");
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file-type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

} // namespace
} // namespace tessamere::test
