// Every file the readers can open, both writers can create and then update:
// a name near NAME_MAX, a full path longer than PATH_MAX, a working folder
// below one the user may not search.
#include "../support/child_process.h"
#include "../support/host_library.h"
#include "../support/scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

IniResult WriteWhole(const std::string &path, std::int32_t value) {
    IniItem items[] = {{"Speed", &value, IniInt}, {"Keep", &value, IniInt}};
    IniResult result = -1;
    CaptureStdout([&] { result = Library().WriteIniData(path.c_str(), items, 2); });
    return result;
}

IniResult WriteOne(const std::string &path, std::int32_t value) {
    return Library().WriteIniItemData(path.c_str(), "Speed", &value, IniInt);
}

struct Writer {
    const char *name;
    IniResult (*call)(const std::string &path, std::int32_t value);
};
const Writer kWriters[] = {{"WriteIniData", WriteWhole}, {"WriteIniItemData", WriteOne}};

std::int32_t ReadSpeed(const std::string &path) {
    std::int32_t value = -1;
    CaptureStdout([&] { Library().ReadIniItemData(path.c_str(), "Speed", &value, IniInt); });
    return value;
}

// Creates `path` with each writer, then writes it again by the rename, and
// again in place (a second hard link, `link`, when given); 0 when every write
// gave IniOk and the readers read each value back, else the failing step.
int CreateAndUpdate(const std::string &path, const std::string &link) {
    int step = 0;
    for (const Writer &writer : kWriters) {
        unlink(path.c_str());
        if (!link.empty()) unlink(link.c_str());
        for (std::int32_t value : {1, 2, 3}) {
            ++step;
            if (value == 3 && !link.empty() && ::link(path.c_str(), link.c_str()) != 0) return step;
            if (writer.call(path, value) != IniOk || ReadSpeed(path) != value) return step;
        }
    }
    return 0;
}

// A name of 216 bytes leaves no room for the temporary file's suffix; one of
// 255 is the longest there is. Both are created, then written again, by the
// rename and in place.
TEST(ReachablePaths, NamesNearNameMax) {
    for (std::size_t length : {216u, 255u}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        ScratchDir dir;
        std::string name(length - 4, 'n');
        name += ".ini";
        std::string linked(length, 'l');
        EXPECT_EQ(CreateAndUpdate(dir.File(name), dir.File(linked)), 0) << "the step that failed";
        // One byte of a two-byte UTF-8 character at the place where the name
        // is shortened for the temporary file.
        std::string wide;
        while (wide.size() + 2 <= length - 4)
            wide += "\xC3\xA9";
        wide += length % 2 ? "x.ini" : ".ini";
        EXPECT_EQ(CreateAndUpdate(dir.File(wide), ""), 0) << "UTF-8 name, the step that failed";
    }
}

// Removes everything below the folder `folder`, through descriptors alone.
void RemoveBelow(int folder) {
    DIR *listing = fdopendir(dup(folder));
    if (!listing) return;
    while (const dirent *entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (unlinkat(folder, name.c_str(), 0) == 0) continue;
        const int below = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (below < 0) continue;
        RemoveBelow(below);
        close(below);
        unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
    closedir(listing);
}

// The working folder 30 folders of 200 bytes down, its full path about 6000
// bytes long; the files are named relative to it, as the readers take them.
TEST(ReachablePaths, AFullPathLongerThanPathMax) {
    ScratchDir dir;
    const std::string level(200, 'd');
    int deep = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(deep, 0);
    const int top = dup(deep);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(mkdirat(deep, level.c_str(), 0755), 0);
        const int below = openat(deep, level.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(below, 0);
        close(deep);
        deep = below;
    }
    Library();
    ChildOutcome outcome = RunInChild([&] {
        if (fchdir(deep) != 0) return 100;
        char here[PATH_MAX];
        if (getcwd(here, sizeof here)) return 101; // the full path must not fit
        return CreateAndUpdate("settings.ini", "link.ini");
    });
    close(deep);
    RemoveBelow(top);
    close(top);
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
    EXPECT_EQ(outcome.status, 0) << "the step that failed";
}

// A service that dropped its privileges in a working folder below one it may
// not search (mode 0 here) still reads and writes its files by relative paths.
TEST(ReachablePaths, AWorkingFolderBelowOneThatCannotBeSearched) {
    ScratchDir dir;
    const std::string closed = dir.File("closed");
    const std::string work = closed + "/work";
    ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    if (geteuid() == 0) {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "no user nobody to drop to";
        ASSERT_EQ(chown(work.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    const int folder = open(work.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    ChildOutcome outcome = RunUnprivileged([&] {
        if (fchdir(folder) != 0) return 100;
        if (access(work.c_str(), F_OK) == 0) return 101; // the folder must be out of reach
        return CreateAndUpdate("settings.ini", "link.ini");
    });
    close(folder);
    ASSERT_TRUE(outcome.exited) << "signal " << outcome.status;
    if (outcome.status == 126) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(outcome.status, 0) << "the step that failed";
}

// A chain of symlinks at the end of the path, relative ones across folders
// and absolute ones, is followed to the file it ends at, 40 links as the
// readers' own open follows them; a longer chain or a loop is refused,
// nothing changed.
TEST(ReachablePaths, ASymlinkChainIsFollowedAsTheReadersFollowIt) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.File("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("b").c_str(), 0755), 0);
    const std::string target = dir.File("b/settings.ini");
    WriteBytes(target, "[System Setup]\r\nKeep = 1\r\n");
    // link0 names the file; link k names link k-1, from the other folder,
    // relative for odd k and absolute for even k.
    std::string previous = target;
    std::vector<std::string> links;
    for (int k = 0; k <= 40; ++k) {
        const std::string folder = k % 2 ? "a" : "b";
        const std::string link = dir.File(folder + "/link" + std::to_string(k));
        const std::string relative =
            "../" + std::string(k % 2 ? "b" : "a") + "/" + previous.substr(previous.rfind('/') + 1);
        ASSERT_EQ(symlink((k % 2 && k > 0 ? relative : previous).c_str(), link.c_str()), 0);
        links.push_back(link);
        previous = link;
    }
    // links[39] is 40 links from the file; links[40] is 41.
    std::int32_t value = 7;
    EXPECT_EQ(Library().WriteIniItemData(links[39].c_str(), "Speed", &value, IniInt), IniOk);
    EXPECT_EQ(ReadSpeed(links[39]), 7);
    EXPECT_EQ(WriteWhole(links[39], 8), IniOk);
    EXPECT_EQ(ReadSpeed(target), 8);
    struct stat info;
    ASSERT_EQ(lstat(links[39].c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    const std::string kept = ReadBytes(target);
    EXPECT_EQ(ReadSpeed(links[40]), -1) << "the readers follow 41 links";
    EXPECT_EQ(WriteOne(links[40], 9), IniWriteFailed);
    EXPECT_EQ(WriteWhole(links[40], 9), IniOpenFailed);
    ASSERT_EQ(symlink("loop2", dir.File("a/loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", dir.File("a/loop2").c_str()), 0);
    EXPECT_EQ(WriteOne(dir.File("a/loop1"), 9), IniWriteFailed);
    EXPECT_EQ(WriteWhole(dir.File("a/loop1"), 9), IniOpenFailed);
    EXPECT_EQ(ReadBytes(target), kept);
}

} // namespace
} // namespace tessamere::test
