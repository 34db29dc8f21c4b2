// The single-item write under a failure of each operating-system call in
// turn: the file holds the old content or the new, and nothing else is left.
#include "../support/scratch.h"
#include "platform/os_calls.h"
#include "write/write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace tessamere {
namespace {

// Counts the calls through the table and fails the one numbered gFailAt.
int gCalls = 0;
int gFailAt = 0;
const char *gFailed = nullptr;
OsCalls gReal;

bool FailsNow(const char *name) {
    if (++gCalls != gFailAt) return false;
    gFailed = name;
    errno = EIO;
    return true;
}

int FaultyOpen(const char *path, int flags, mode_t mode) {
    return FailsNow("open") ? -1 : gReal.open(path, flags, mode);
}
ssize_t FaultyRead(int fd, void *buffer, size_t size) {
    return FailsNow("read") ? -1 : gReal.read(fd, buffer, size);
}
ssize_t FaultyWrite(int fd, const void *buffer, size_t size) {
    return FailsNow("write") ? -1 : gReal.write(fd, buffer, size);
}
int FaultyFsync(int fd) {
    return FailsNow("fsync") ? -1 : gReal.fsync(fd);
}
int FaultyRename(const char *from, const char *to) {
    return FailsNow("rename") ? -1 : gReal.rename(from, to);
}
// A close that reports an error has still released the descriptor.
int FaultyClose(int fd) {
    int closed = gReal.close(fd);
    return FailsNow("close") ? -1 : closed;
}

class FaultyCalls : public testing::Test {
protected:
    void SetUp() override {
        gReal = gOsCalls;
        gOsCalls = {FaultyOpen,   FaultyRead,  FaultyWrite,   FaultyFsync,
                    FaultyRename, FaultyClose, gReal.pwritev2};
    }
    void TearDown() override { gOsCalls = gReal; }
};

// Entries of `dir` other than "." and "..", temporary files included.
int EntryCount(const std::string &dir) {
    int count = 0;
    DIR *d = opendir(dir.c_str());
    while (dirent *entry = readdir(d)) {
        std::string name = entry->d_name;
        count += name != "." && name != "..";
    }
    closedir(d);
    return count;
}

TEST_F(FaultyCalls, EachFailureLeavesOldOrNewContentAndNoTemporaryFile) {
    const std::string updated = "[System Setup]\r\nA = 1\r\nB= 2\r\n";
    for (std::optional<std::string> old :
         {std::optional<std::string>("[System Setup]\r\nA = 1\r\n"),
          std::optional<std::string>()}) {
        const std::string expectedNew = old ? updated : "[System Setup]\r\nB= 2\r\n";
        int failures = 0;
        for (gFailAt = 1;; ++gFailAt) {
            test::ScratchDir dir;
            const std::string path = dir.File("settings.ini");
            if (old) test::WriteBytes(path, *old);
            gCalls = 0;
            gFailed = nullptr;
            const std::int32_t two = 2;
            IniResult result = WriteItem(path.c_str(), "B", &two, IniInt);
            if (!gFailed) {
                EXPECT_EQ(result, IniOk);
                break;
            }
            ++failures;
            SCOPED_TRACE(std::string("failed call ") + std::to_string(gFailAt) + ": " + gFailed);
            bool missing = false;
            std::string bytes = test::ReadBytes(path, &missing);
            if (result == IniOk) {
                EXPECT_EQ(bytes, expectedNew);
            } else if (old) {
                EXPECT_EQ(bytes, *old);
            } else {
                EXPECT_TRUE(missing);
            }
            EXPECT_EQ(EntryCount(dir.Path()), missing ? 0 : 1);
        }
        // Opening, reading, writing, two flushes, the rename and the closes.
        EXPECT_GE(failures, 7);
    }
}

} // namespace
} // namespace tessamere
