// A whole-file write of a text far larger than any buffer of the writer:
// every byte and echo line in order, a failure part-way as harmless as one
// at the start, and the process grown by a few MiB at most.
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/mixed_records.h"
#include "../support/resident_memory.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

// About 4 MiB of mixed records, some with line feeds.
struct LargeList : MixedRecords {
    LargeList() : MixedRecords(30000, true) {}
};

TEST(WholeFileWriteLarge, EveryByteAndEchoLineInOrder) {
    ScratchDir dir;
    const std::string path = dir.File("large.ini");
    const LargeList list;
    ASSERT_GT(list.file.size(), 3u << 20);
    IniResult result = -1;
    const std::string echo = CaptureStdout(
        [&] { result = Library().WriteIniData(path.c_str(), list.items.data(), list.Count()); });
    EXPECT_EQ(result, IniOk);
    EXPECT_TRUE(ReadBytes(path) == list.file) << "the file's bytes differ";
    EXPECT_TRUE(echo == list.echo) << "the echo differs";
}

// The file-size limit stops the write some blocks in: the old file stays,
// nothing is left beside it, and every value is echoed all the same (to a
// file under the same limit, which the echo stays below).
TEST(WholeFileWriteLarge, AWriteStoppedPartWayKeepsTheOldFileAndEchoesAll) {
    ScratchDir dir;
    const std::string path = dir.File("large.ini");
    const std::string old = "[System Setup]\r\nKeep = 1\r\n";
    WriteBytes(path, old);
    const LargeList list;
    const rlim_t bound = (list.echo.size() + list.file.size()) / 2;
    ASSERT_GT(bound, 1u << 20);
    const std::string echoPath = dir.File("echo.txt");
    Library();
    ChildOutcome outcome = RunInChild([&] {
        const int echo = open(echoPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (echo < 0 || dup2(echo, STDOUT_FILENO) < 0) return 2;
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bound, bound};
        setrlimit(RLIMIT_FSIZE, &limit);
        return Library().WriteIniData(path.c_str(), list.items.data(), list.Count()) ==
                       IniWriteFailed
                   ? 0
                   : 1;
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(ReadBytes(echoPath) == list.echo) << "the echo differs";
    unlink(echoPath.c_str());
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WholeFileWriteLarge, SixtyFourMibGrowTheProcessByAFewMibAtMost) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory, several bytes for each byte the call "
                    "touches, counts in the process's resident memory";
#endif
    ScratchDir dir;
    const std::string path = dir.File("large.ini");
    // 65,536 lines of 1,025 bytes ("Key = ", the value, CR LF): 64 MiB.
    constexpr int kCount = 1 << 16;
    std::string value(1017, 'v');
    const std::vector<IniItem> items(kCount, IniItem{"Key", value.data(), IniString});
    constexpr long kBoundKib = 4 * 1024;
    Library();
    // The status: 0 within the bound, 1 over it, 2 when the peak cannot be
    // reset here, 3 for a failed write.
    ChildOutcome outcome = RunInChild(
        [&] {
            const int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, STDOUT_FILENO) < 0) return 3;
            if (!ResetPeak()) return 2;
            const long before = StatusKib("VmRSS:");
            if (Library().WriteIniData(path.c_str(), items.data(), kCount) != IniOk) return 3;
            const long growth = StatusKib("VmHWM:") - before;
            std::fprintf(stderr, "peak growth of a 64 MiB whole-file write: %ld KiB\n", growth);
            return growth <= kBoundKib ? 0 : 1;
        },
        60);
    ASSERT_TRUE(outcome.exited);
    if (outcome.status == 2) GTEST_SKIP() << "the peak resident memory cannot be reset here";
    EXPECT_EQ(outcome.status, 0) << "over " << kBoundKib << " KiB, or the write failed";
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 16 + kCount * 1025L);
}

} // namespace
} // namespace tessamere::test
