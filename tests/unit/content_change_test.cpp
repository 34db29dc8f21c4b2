// A change applied to the locked file keeps the same bytes of it whatever
// the commit's road (a new file renamed over it, or a rewrite in place for a
// file with a second link), also for a change that asks for bytes the file
// does not have; the content read of a missing file is empty whatever the
// string held.
#include "../support/change_rows.h"
#include "../support/scratch.h"
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tessamere::test {
namespace {

TEST(ContentChange, EveryRoadKeepsTheSameBytes) {
    for (const ChangeRow &row : kChangeRows) {
        for (bool linked : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (linked ? ", in place" : ", renamed"));
            ScratchDir dir;
            const std::string path = dir.File("settings.ini");
            WriteBytes(path, kChangedFile);
            if (linked) {
                ASSERT_EQ(link(path.c_str(), dir.File("link.ini").c_str()), 0);
            }
            LockDeadline deadline;
            ASSERT_TRUE(StartLockWait(deadline));
            FileReplacement file;
            ASSERT_EQ(file.Open(path.c_str(), deadline), FileReplacement::Opened::Yes);
            EXPECT_EQ(file.Commit(row.change), FileReplacement::Committed::Yes);
            EXPECT_EQ(ReadBytes(path), row.after);
        }
    }
}

TEST(ContentChange, AMissingFileReadsEmpty) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    LockDeadline deadline;
    ASSERT_TRUE(StartLockWait(deadline));
    FileReplacement file;
    ASSERT_EQ(file.Open(path.c_str(), deadline), FileReplacement::Opened::Yes);
    std::string content = "left from before";
    ASSERT_TRUE(file.ReadContent(content));
    EXPECT_EQ(content, "");
}

} // namespace
} // namespace tessamere::test
