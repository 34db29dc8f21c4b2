// A settings file is read to its end however the system splits the reads, and
// reads again from the top after a rewind.
#include "../support/scratch.h"
#include "platform/file_source.h"
#include "platform/os_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tessamere {
namespace {

int gReads = 0;
OsCalls gReal;

// Hands out at most three bytes per read, as a slow file system may.
ssize_t ShortRead(int fd, void *buffer, size_t size) {
    ++gReads;
    return gReal.read(fd, buffer, std::min<size_t>(size, 3));
}

ssize_t CountedRead(int fd, void *buffer, size_t size) {
    ++gReads;
    return gReal.read(fd, buffer, size);
}

class FileSourceReads : public testing::Test {
protected:
    void SetUp() override {
        gReal = gOsCalls;
        gReads = 0;
        test::WriteBytes(path_, kText);
    }
    void TearDown() override { gOsCalls = gReal; }

    std::string ReadAll(FileSource &file) {
        std::string text;
        char block[64];
        for (std::size_t got; (got = file.Read(block, sizeof block)) > 0;)
            text.append(block, got);
        return text;
    }

    static constexpr const char *kText = "[System Setup]\r\nRate = 42\r\n";
    test::ScratchDir dir_;
    std::string path_ = dir_.File("settings.ini");
};

TEST_F(FileSourceReads, ShortReadsBeforeTheEndDoNotEndTheFile) {
    gOsCalls.read = ShortRead;
    FileSource file;
    ASSERT_TRUE(file.Open(path_.c_str()));
    EXPECT_EQ(ReadAll(file), kText);
}

TEST_F(FileSourceReads, EndMetByAShortReadStaysMetUntilARewind) {
    gOsCalls.read = CountedRead;
    FileSource file;
    ASSERT_TRUE(file.Open(path_.c_str()));
    EXPECT_EQ(ReadAll(file), kText);
    EXPECT_EQ(gReads, 1); // the short read at the end needs no read after it
    file.Rewind();
    EXPECT_EQ(ReadAll(file), kText);
}

} // namespace
} // namespace tessamere
