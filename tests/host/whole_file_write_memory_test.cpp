// A whole-file write holds a bounded part of the text it writes, however
// large the file: the process grows by a few MiB at most.
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

// A field of /proc/self/status in KiB, or -1.
long StatusKib(const char *field) {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, length) == 0) kib = std::atol(line + length);
    std::fclose(status);
    return kib;
}

// Sets the process's peak resident memory to what it holds now.
bool ResetPeak() {
    const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = write(fd, "5", 1) == 1;
    close(fd);
    return done;
}

TEST(WholeFileWriteMemory, SixtyFourMibGrowTheProcessByAFewMibAtMost) {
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
