// What a single-item write does to the file itself: the bytes it keeps, the
// permission bits, symlinks, and files the caller may not replace.
#include "../support/case_table.h"
#include "../support/child_process.h"
#include "../support/cut_lines.h"
#include "../support/host_library.h"
#include "../support/reference_reader.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere::test {
namespace {

IniResult WriteInt(const std::string &path, const char *key, std::int32_t value) {
    return Library().WriteIniItemData(path.c_str(), key, &value, IniInt);
}

IniResult WriteText(const std::string &path, const char *key, const char *value) {
    return Library().WriteIniItemData(path.c_str(), key, value, IniString);
}

// What each reader reads for `key` as a string.
std::pair<std::string, std::string> ReadBoth(const std::string &path, const char *key) {
    char single[IniLineCapacity] = {};
    char batch[IniLineCapacity] = {};
    IniItem item{key, batch, IniString};
    CaptureStdout([&] {
        Library().ReadIniItemData(path.c_str(), key, single, IniString);
        Library().ReadIniData(path.c_str(), &item, 1);
    });
    return {single, batch};
}

std::set<std::string> Entries(const std::string &dir) {
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *entry = readdir(d))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.insert(entry->d_name);
        closedir(d);
    }
    return names;
}

mode_t ModeOf(const std::string &path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Comments, another section before and after, blank and LF-only lines, a
// line the readers take as a key line though it holds no "=", and bytes after
// an end-of-file mark that hold the section again.
const std::string kFixture = "; demo host settings\r\n"
                             "\r\n"
                             "[Display]\n"
                             "Width = 800\n"
                             "  odd line  \r\n"
                             "\n"
                             "  [ system SETUP ]  \r\n"
                             "Speed = 42\r\n"
                             "Name=  abc \n"
                             "; end of setup\r\n"
                             "\r\n"
                             "[Other]\r\n"
                             "Depth = 3\r\n"
                             "\x1A[System Setup]\r\nSpeed = 99\r\nGarbage \x01\xFF";

std::string Replaced(std::string text, const std::string &from, const std::string &to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST(ItemWriteFile, ChangesOnlyTheOneLineOfTheFixture) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, kFixture);

    // The key is written as the caller spells it.
    std::string expected = Replaced(kFixture, "Speed = 42\r\n", "speed= 7\r\n");
    ASSERT_EQ(WriteInt(path, "speed", 7), IniOk);
    EXPECT_EQ(ReadBytes(path), expected);

    expected = Replaced(expected, "Name=  abc \n", "Name= xyz\n");
    ASSERT_EQ(WriteText(path, "Name", "xyz"), IniOk);
    EXPECT_EQ(ReadBytes(path), expected);

    expected = Replaced(expected, "Name= xyz\n", "Name= xyz\nPort= 5\r\n");
    ASSERT_EQ(WriteInt(path, "Port", 5), IniOk);
    EXPECT_EQ(ReadBytes(path), expected);

    // The readers would read the [Display] line first: refused, nothing changed.
    EXPECT_EQ(WriteInt(path, "Width", 1), IniWriteFailed);
    EXPECT_EQ(ReadBytes(path), expected);

    ASSERT_EQ(WriteInt(path, "Port", 6), IniOk);
    EXPECT_EQ(ReadBytes(path), Replaced(expected, "Port= 5", "Port= 6"));
    for (auto [key, value] :
         {std::pair{"Speed", "7"}, std::pair{"Name", "xyz"}, std::pair{"Port", "6"},
          std::pair{"Width", "800"}, std::pair{"Depth", "3"}, std::pair{"odd line", "odd line"}})
        EXPECT_EQ(ReadBoth(path, key), std::make_pair(std::string(value), std::string(value)))
            << key;
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"settings.ini"});
}

// The file is read in blocks: a line end, a missing last line end or an
// end-of-file mark that falls on or beside a block's edge (64 KiB, 128 KiB)
// changes none of the bytes written.
TEST(ItemWriteFile, KeepsEveryByteAroundTheEdgesOfTheReadBlocks) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    for (std::size_t edge : {std::size_t{1} << 16, std::size_t{1} << 17}) {
        for (std::size_t shift = 0; shift < 6; ++shift) {
            SCOPED_TRACE("edge " + std::to_string(edge) + ", shift " + std::to_string(shift));
            // Setting lines put the end of "Speed = 1" at edge - 3 + shift.
            std::string head = "[System Setup]\r\n";
            while (head.size() + 1000 < edge)
                head += "f=" + std::string(996, 'f') + "\r\n";
            head += "g=" + std::string(edge - 3 + shift - head.size() - 13, 'g') + "\r\n";
            WriteBytes(path, head + "Speed = 1\r\nName = x\n");
            ASSERT_EQ(WriteInt(path, "Speed", 7), IniOk);
            EXPECT_EQ(ReadBytes(path), head + "Speed= 7\r\nName = x\n");

            // A last line without a line end gets one before the new line.
            WriteBytes(path, head + "Speed = 1");
            ASSERT_EQ(WriteInt(path, "Port", 5), IniOk);
            EXPECT_EQ(ReadBytes(path), head + "Speed = 1\r\nPort= 5\r\n");

            // The section only after an end-of-file mark: refused.
            const std::string marked = head.substr(16) + "\x1A[System Setup]\r\n";
            WriteBytes(path, marked);
            EXPECT_EQ(WriteInt(path, "Port", 5), IniWriteFailed);
            EXPECT_EQ(ReadBytes(path), marked);
        }
    }
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"settings.ini"});
}

// Keys as long as a written line allows, beside an over-long line whose cut
// text is the key, holds it or starts like it: the line the readers take for
// the key is the one replaced, and a write that succeeds reads back.
TEST(ItemWriteFile, KeysAtTheCapBesideOverLongLines) {
    ScratchDir dir;
    const std::string path = dir.File("settings.ini");
    // The longest keys for the value text " 5", and for " " (an empty string).
    for (std::size_t length : {std::size_t{1019}, std::size_t{1020}, std::size_t{1021}}) {
        std::string key(length, 'k');
        key.front() = 'K';
        key.back() = 'Q';
        const char *value = length == 1021 ? "" : "5";
        for (const char *lead : {"", " "})
            for (char fill : {' ', '=', 'x'})
                for (const std::string &after : BytesAfterCut()) {
                    const std::string cut = CutText(lead, SwappedCase(key), fill);
                    const std::string file = "[System Setup]\r\n" + CutLine(cut, after);
                    SCOPED_TRACE("key of " + std::to_string(length) + ", lead \"" + lead +
                                 "\", fill '" + fill + "', after the cut " + Escaped(after));
                    const bool keyLine =
                        reference::Matches(reference::Split(reference::Lines(file)[1]).key, key);
                    WriteBytes(path, file);
                    const IniResult result = length == 1021 ? WriteText(path, key.c_str(), value)
                                                            : WriteInt(path, key.c_str(), 5);
                    if (keyLine) {
                        EXPECT_EQ(result, IniOk);
                    }
                    if (result != IniOk) {
                        EXPECT_EQ(ReadBytes(path), file);
                        continue;
                    }
                    EXPECT_EQ(ReadBoth(path, key.c_str()),
                              std::make_pair(std::string(value), std::string(value)));
                    // The key's line gave way, or stays behind the new line.
                    const std::vector<std::string> lines = reference::Lines(ReadBytes(path));
                    EXPECT_EQ(std::count(lines.begin(), lines.end(), cut), keyLine ? 0 : 1);
                }
    }
}

TEST(ItemWriteFile, RefusesWhatIsNoFile) {
    ScratchDir dir;
    EXPECT_EQ(WriteInt(dir.Path(), "A", 1), IniWriteFailed);
    EXPECT_TRUE(Entries(dir.Path()).empty());
}

int InUnprivilegedChild(const std::function<int()> &body) {
    ChildOutcome outcome = RunUnprivileged(body);
    return outcome.exited ? outcome.status : -1;
}

// Hands `path` to the user the child runs as.
void GiveToChild(const std::string &path) {
    if (geteuid() != 0) return;
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
}

TEST(ItemWriteFile, RefusesReadOnlyFileForUnprivilegedUser) {
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string sub = dir.File("own");
    const std::string path = sub + "/settings.ini";
    const std::string old = "[System Setup]\r\nA = 1\r\n";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    WriteBytes(path, old);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    GiveToChild(sub);
    GiveToChild(path);

    // The folder is the child's, so only the file's own bits forbid the write.
    EXPECT_EQ(InUnprivilegedChild([&] { return WriteInt(path, "A", 2); }), IniWriteFailed);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(Entries(sub), std::set<std::string>{"settings.ini"});
}

TEST(ItemWriteFile, RewritesInPlaceWhenTheFolderIsNotWritable) {
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string sub = dir.File("locked");
    const std::string path = sub + "/settings.ini";
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    WriteBytes(path, "[System Setup]\r\nA = 1\r\nB = 22\r\n");
    GiveToChild(path);
    ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    EXPECT_EQ(InUnprivilegedChild([&] { return WriteInt(path, "B", 3); }), IniOk);

    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadBytes(path), "[System Setup]\r\nA = 1\r\nB= 3\r\n");
    EXPECT_EQ(Entries(sub), std::set<std::string>{"settings.ini"});
}

} // namespace
} // namespace tessamere::test
