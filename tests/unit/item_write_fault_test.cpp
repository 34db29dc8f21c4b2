// The single-item write under a failure of each operating-system call in
// turn: the file holds the old content or the new, and nothing else is left.
#include "../support/scratch.h"
#include "hooked_calls.h"
#include "write/write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace tessamere {
namespace {

// Counts the calls through the seam and fails the one numbered gFailAt.
int gCalls = 0;
int gFailAt = 0;
const char *gFailed = nullptr;

test::Action FailsNow(const char *entry) {
    if (++gCalls != gFailAt) return test::Action::Pass;
    gFailed = entry;
    errno = EIO;
    return test::Action::Fail;
}

class FaultyCalls : public testing::Test {
protected:
    test::HookedCalls hooked_{FailsNow};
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
            // A failed unlink leaves its file, as it must.
            if (std::string(gFailed) != "unlinkat") {
                EXPECT_EQ(EntryCount(dir.Path()), missing ? 0 : 1);
            }
        }
        // Opening, reading, writing, two flushes, the rename and the closes.
        EXPECT_GE(failures, 7);
    }
}

} // namespace
} // namespace tessamere
