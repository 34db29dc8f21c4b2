// The single-item write in place (the file has a second hard link): the bytes
// it leaves are those a write through a new file leaves, whether the tail of
// the file moves toward its end, toward its start or stays, across the edges
// of the blocks it moves through, with a copy of the old content beside the
// file or with none (a folder that refuses new files); under a failure, a
// short or an interrupted call at any point it holds the old content or the
// new, and only the bytes from the change on are written.
#include "../support/child_process.h"
#include "../support/scratch.h"
#include "hooked_calls.h"
#include "write/write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace tessamere::test {
namespace {

constexpr std::size_t kBlock = 1 << 14;

// Setting lines of the given total length, at most a thousand bytes each.
std::string Filler(std::size_t length) {
    std::string text;
    while (text.size() < length) {
        const std::size_t line = std::min<std::size_t>(length - text.size(), 1000);
        text += line < 4 ? std::string(line, 'z')
                         : "x=" + std::string(line - 4, static_cast<char>('a' + text.size() % 26)) +
                               "\r\n";
    }
    return text;
}

// The settings file: `head` bytes of the section before the line for Speed,
// then that line, then `tail` bytes (another section and its lines).
std::string Fixture(std::size_t head, const std::string &line, std::size_t tail) {
    std::string text = "[System Setup]\r\n";
    text += Filler(head > text.size() ? head - text.size() : 0) + line;
    if (tail > 0) text += "[Other]\r\n" + Filler(tail - std::min<std::size_t>(tail, 9));
    return text;
}

// One change of the file by a single-item write.
struct Change {
    const char *name;
    std::string line; // the line for Speed before the write
    const char *key;
    std::string value; // a string value
};

const std::string kLong(900, 'v');

const Change kChanges[] = {
    {"a line growing", "Speed = 1\r\n", "Speed", "1000"},
    {"a line growing by most of a line", "Speed = 1\r\n", "Speed", kLong},
    {"a line shrinking", "Speed = 1\r\n", "Speed", "7"},
    {"a line shrinking by most of a line", "Speed = " + kLong + "\r\n", "Speed", "7"},
    {"a line keeping its length", "Speed = 1\r\n", "Speed", "10"},
    {"a key added after the line", "Speed = 1\r\n", "Port", "5"},
};

enum class Road { Renamed, InPlace, InPlaceWithoutCopy };
const char *const kRoadNames[] = {"renamed", "in place", "in place without a copy"};

// The entries in use before the two below took their place.
OsCalls gHooked;

// The folder refuses new files: no copy of the old content can be made.
int RefuseNewFiles(int folder, const char *path, int flags, mode_t mode) {
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EACCES;
        return -1;
    }
    return gHooked.openat(folder, path, flags, mode);
}

// Bytes written through write(2) since the count was reset.
std::size_t gWritten = 0;
ssize_t CountedWrite(int fd, const void *bytes, size_t size) {
    const ssize_t put = gHooked.write(fd, bytes, size);
    if (put > 0) gWritten += static_cast<std::size_t>(put);
    return put;
}

struct Outcome {
    IniResult result = -1;
    std::string file;
    std::map<std::string, std::string> entries; // every entry of the folder but the file
};

// Writes Speed (or the change's key) into a file that starts as `start`, by
// `road`, with `hook` deciding each call through the seam.
Outcome Write(
    Road road, const std::string &start, const Change &change,
    const Hook &hook = [](const char *) { return Action::Pass; }) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, start);
    if (road != Road::Renamed) {
        EXPECT_EQ(link(path.c_str(), dir.File("link.ini").c_str()), 0);
    }
    Outcome run;
    {
        HookedCalls hooked(hook);
        gHooked = gOsCalls;
        if (road == Road::InPlaceWithoutCopy) gOsCalls.openat = RefuseNewFiles;
        gWritten = 0;
        gOsCalls.write = CountedWrite;
        run.result = WriteItem(path.c_str(), change.key, change.value.c_str(), IniString);
    }
    run.file = ReadBytes(path);
    for (const auto &entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path() != path)
            run.entries[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return run;
}

// Tails on both sides of one block, of four (64 KiB) and of several; heads
// short and longer than four blocks.
TEST(InPlaceWrite, LeavesTheBytesOfARenameAtEveryBlockEdge) {
    const std::size_t tails[] = {0,          1000,           kBlock - 1,
                                 kBlock,     kBlock + 1,     4 * kBlock - 1,
                                 4 * kBlock, 4 * kBlock + 1, 3 * kBlock + 5};
    for (const Change &change : kChanges) {
        for (std::size_t head : {std::size_t{0}, 4 * kBlock + 333}) {
            for (std::size_t tail : tails) {
                SCOPED_TRACE(std::string(change.name) + ", head " + std::to_string(head) +
                             ", tail " + std::to_string(tail));
                const std::string start = Fixture(head, change.line, tail);
                const Outcome renamed = Write(Road::Renamed, start, change);
                ASSERT_EQ(renamed.result, IniOk);
                ASSERT_NE(renamed.file, start);
                for (Road road : {Road::InPlace, Road::InPlaceWithoutCopy}) {
                    SCOPED_TRACE(kRoadNames[static_cast<int>(road)]);
                    const Outcome run = Write(road, start, change);
                    EXPECT_EQ(run.result, IniOk);
                    EXPECT_TRUE(run.file == renamed.file) << "the bytes differ from a rename's";
                    EXPECT_EQ(run.entries,
                              (std::map<std::string, std::string>{{"link.ini", renamed.file}}));
                    // Only the line and the tail it moves are written, never the head.
                    if (road == Road::InPlaceWithoutCopy) {
                        EXPECT_LE(gWritten, 2 * kLong.size() + tail);
                    }
                }
            }
        }
    }
}

// A failure, an interruption or a short result of the k-th call through any
// entry, for every k, on both roads in place, for a tail that moves toward
// the end, toward the start, not at all, or is not there.
TEST(InPlaceWrite, EveryCallFailingLeavesTheOldContentOrTheNew) {
    struct Shape {
        const char *name;
        const Change &change;
        std::size_t tail;
    };
    const Shape shapes[] = {{"tail toward the end", kChanges[0], 2 * kBlock + 7},
                            {"tail toward the start", kChanges[3], 2 * kBlock + 7},
                            {"tail in place", kChanges[4], 2 * kBlock + 7},
                            {"no tail", kChanges[5], 0}};
    for (const Shape &shape : shapes) {
        const std::string start = Fixture(100, shape.change.line, shape.tail);
        const std::string updated = Write(Road::Renamed, start, shape.change).file;
        for (Road road : {Road::InPlace, Road::InPlaceWithoutCopy}) {
            for (const char *entry = NextOsCall(nullptr); entry; entry = NextOsCall(entry)) {
                for (Action action : {Action::Fail, Action::Shorten}) {
                    for (int k = 1;; ++k) {
                        int count = 0;
                        bool reached = false;
                        const Outcome run = Write(road, start, shape.change, [&](const char *name) {
                            if (std::strcmp(name, entry) != 0 || ++count != k) return Action::Pass;
                            reached = true;
                            errno = EIO;
                            return action;
                        });
                        if (!reached) break;
                        SCOPED_TRACE(std::string(shape.name) + ", " +
                                     kRoadNames[static_cast<int>(road)] + ", " + entry + " #" +
                                     std::to_string(k) +
                                     (action == Action::Fail ? " fails" : " comes up short"));
                        if (action == Action::Shorten) {
                            EXPECT_EQ(run.result, IniOk);
                        }
                        const std::string &want = run.result == IniOk ? updated : start;
                        EXPECT_TRUE(run.file == want)
                            << (run.result == IniOk ? "success claimed, write lost" : "torn");
                        std::map<std::string, std::string> entries = run.entries;
                        EXPECT_TRUE(entries["link.ini"] == run.file) << "the link split off";
                        entries.erase("link.ini");
                        // A failed unlink leaves the copy, as it must.
                        if (std::strcmp(entry, "unlinkat") == 0 && action == Action::Fail)
                            entries.clear();
                        EXPECT_EQ(entries.size(), 0u) << "left " << entries.begin()->first;
                        if (::testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
}

// Killed at any call, a writer in place with a copy leaves the file old or
// new, or, torn, the copy beside it holding the old content whole.
TEST(InPlaceWrite, KilledMidRewriteLeavesTheOldContentBeside) {
    const Change &change = kChanges[0];
    const std::string start = Fixture(100, change.line, 2 * kBlock + 7);
    const std::string updated = Write(Road::Renamed, start, change).file;
    for (const char *entry = NextOsCall(nullptr); entry; entry = NextOsCall(entry)) {
        for (int k = 1;; ++k) {
            ScratchDir dir;
            const std::string path = dir.File("settings.ini");
            WriteBytes(path, start);
            ASSERT_EQ(link(path.c_str(), dir.File("link.ini").c_str()), 0);
            if (!KilledBefore(entry, k, [&] {
                    WriteItem(path.c_str(), change.key, change.value.c_str(), IniString);
                }))
                break; // the k-th call was never made
            SCOPED_TRACE(std::string("killed before ") + entry + " #" + std::to_string(k));
            const std::string file = ReadBytes(path);
            EXPECT_TRUE(ReadBytes(dir.File("link.ini")) == file) << "the link split off";
            bool copied = false;
            for (const auto &other : std::filesystem::directory_iterator(dir.Path())) {
                const std::string name = other.path().filename().string();
                if (name != "settings.ini" && name != "link.ini")
                    copied = copied || ReadBytes(other.path().string()) == start;
            }
            EXPECT_TRUE(file == start || file == updated || copied) << "torn, and no copy";
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// The file system makes no unnamed files: every new file is named from the start.
OsCalls gBelow;
int RefuseUnnamedFiles(int folder, const char *path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return gBelow.openat(folder, path, flags, mode);
}

// Killed at any call, a writer leaves what the next write puts right: after
// it nothing is left beside the file, and the file holds the next change over
// the old content or over the killed writer's whole. In place (a copy of the
// old content puts a torn file back), the same where the file system makes no
// unnamed files (the copy is filled under a temporary name), and on the
// rename road (the new file named just before the rename).
TEST(InPlaceWrite, KilledMidRewriteIsPutRightByTheNextWrite) {
    const Change &change = kChanges[0];
    const Change next = {"another key", "", "Port", "5"};
    const std::string start = Fixture(100, change.line, 2 * kBlock + 7);
    const std::string updated = Write(Road::Renamed, start, change).file;
    const std::string overOld = Write(Road::Renamed, start, next).file;
    const std::string overNew = Write(Road::Renamed, updated, next).file;
    struct Case {
        const char *name;
        bool linked, unnamed;
    };
    const Case cases[] = {{"in place", true, true},
                          {"in place, no unnamed files", true, false},
                          {"renamed", false, true}};
    for (const Case &road : cases) {
        auto write = [&](const std::string &path, const Change &what) {
            gBelow = gOsCalls;
            if (!road.unnamed) gOsCalls.openat = RefuseUnnamedFiles;
            const IniResult result =
                WriteItem(path.c_str(), what.key, what.value.c_str(), IniString);
            gOsCalls.openat = gBelow.openat;
            return result;
        };
        for (const char *entry = NextOsCall(nullptr); entry; entry = NextOsCall(entry)) {
            for (int k = 1;; ++k) {
                ScratchDir dir;
                const std::string path = dir.File("settings.ini");
                WriteBytes(path, start);
                if (road.linked) {
                    ASSERT_EQ(link(path.c_str(), dir.File("link.ini").c_str()), 0);
                }
                if (!KilledBefore(entry, k, [&] { write(path, change); }))
                    break; // the k-th call was never made
                SCOPED_TRACE(std::string(road.name) + ", killed before " + entry + " #" +
                             std::to_string(k));
                EXPECT_EQ(write(path, next), IniOk);
                const std::string file = ReadBytes(path);
                EXPECT_TRUE(file == overOld || file == overNew)
                    << "torn: " << file.size() << " bytes";
                std::map<std::string, std::string> entries;
                for (const auto &other : std::filesystem::directory_iterator(dir.Path()))
                    entries[other.path().filename().string()] = ReadBytes(other.path().string());
                std::map<std::string, std::string> want{{"settings.ini", file}};
                if (road.linked) want["link.ini"] = file;
                EXPECT_EQ(entries.size(), want.size())
                    << "left " << std::prev(entries.end())->first;
                EXPECT_TRUE(entries == want);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

} // namespace
} // namespace tessamere::test
