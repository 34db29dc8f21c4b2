// What a power cut may leave of a write, from the calls a writer makes
// through the OS-call seam: the order of its flushes around the copy of the
// old content in place, and every state the disk may hold after any call when
// only what was flushed is sure to be there (a file's bytes by fsync of the
// file, a folder's entries by fsync of the folder, all by syncfs), any later
// change of each possibly there too, in the order made. The settings file
// then holds its old or its new content, or a copy of the old content beside
// it holds that whole.
#include "../support/scratch.h"

#include "os_calls_by_name.h"
#include "write/write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessamere::test {
namespace {

// What may be on the disk: each folder entry list and each file's bytes as
// they were after each change, and the last change of each that was flushed.
struct Disk {
    std::vector<std::map<std::string, ino_t>> folder;
    std::size_t folderFlushed = 0;
    std::map<ino_t, std::vector<std::string>> bytes;
    std::map<ino_t, std::size_t> bytesFlushed;
};

// The calls in the order made, for the order of the flushes.
enum class Event { Named, Removed, FolderFlushed, FileChanged };

struct Recording {
    std::string folder;
    ino_t file = 0; // the settings file's
    Disk disk;
    std::vector<Disk> after; // the disk after each call
    std::vector<Event> events;
};

Recording *gRecording = nullptr;
OsCalls gBelow;
int (*gSyncfsBelow)(int) = nullptr;

std::map<std::string, ino_t> Entries(const std::string &folder) {
    std::map<std::string, ino_t> entries;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        struct stat info;
        if (lstat(entry.path().c_str(), &info) == 0)
            entries[entry.path().filename().string()] = info.st_ino;
    }
    return entries;
}

void FolderChanged(Event event) {
    Recording &r = *gRecording;
    r.disk.folder.push_back(Entries(r.folder));
    r.events.push_back(event);
}

void BytesChanged(int fd) {
    Recording &r = *gRecording;
    struct stat info;
    if (gBelow.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
    std::vector<std::string> &history = r.disk.bytes[info.st_ino];
    std::string now = ReadBytes("/proc/self/fd/" + std::to_string(fd));
    if (history.empty() || history.back() != now) history.push_back(now);
    if (info.st_ino == r.file) r.events.push_back(Event::FileChanged);
}

void Flushed(int fd) {
    Recording &r = *gRecording;
    struct stat info;
    if (gBelow.fstat(fd, &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        r.disk.folderFlushed = r.disk.folder.size() - 1;
        r.events.push_back(Event::FolderFlushed);
    } else if (r.disk.bytes.count(info.st_ino)) {
        r.disk.bytesFlushed[info.st_ino] = r.disk.bytes[info.st_ino].size() - 1;
    }
}

template <typename Result> Result Recorded(Result result) {
    gRecording->after.push_back(gRecording->disk);
    return result;
}

int RecordOpenat(int folder, const char *path, int flags, mode_t mode) {
    const int fd = gBelow.openat(folder, path, flags, mode);
    if (fd >= 0 && ((flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT))) {
        BytesChanged(fd);
        if ((flags & O_TMPFILE) != O_TMPFILE) FolderChanged(Event::Named);
    }
    return Recorded(fd);
}
int RecordLinkat(int from, const char *fromPath, int to, const char *toPath, int flags) {
    const int result = gBelow.linkat(from, fromPath, to, toPath, flags);
    if (result == 0) FolderChanged(Event::Named);
    return Recorded(result);
}
int RecordRenameat(int from, const char *fromPath, int to, const char *toPath) {
    const int result = gBelow.renameat(from, fromPath, to, toPath);
    if (result == 0) FolderChanged(Event::Named);
    return Recorded(result);
}
int RecordRenameat2(int from, const char *fromPath, int to, const char *toPath, unsigned flags) {
    const int result = gBelow.renameat2(from, fromPath, to, toPath, flags);
    if (result == 0) FolderChanged(Event::Named);
    return Recorded(result);
}
int RecordUnlinkat(int folder, const char *path, int flags) {
    const int result = gBelow.unlinkat(folder, path, flags);
    if (result == 0) FolderChanged(Event::Removed);
    return Recorded(result);
}
ssize_t RecordWrite(int fd, const void *bytes, size_t size) {
    const ssize_t put = gBelow.write(fd, bytes, size);
    if (put > 0) BytesChanged(fd);
    return Recorded(put);
}
ssize_t RecordCopy(int in, off_t *inOffset, int out, off_t *outOffset, size_t size,
                   unsigned flags) {
    const ssize_t put = gBelow.copy_file_range(in, inOffset, out, outOffset, size, flags);
    if (put > 0) BytesChanged(out);
    return Recorded(put);
}
int RecordFtruncate(int fd, off_t size) {
    const int result = gBelow.ftruncate(fd, size);
    if (result == 0) BytesChanged(fd);
    return Recorded(result);
}
int RecordFsync(int fd) {
    const int result = gBelow.fsync(fd);
    if (result == 0) Flushed(fd);
    return Recorded(result);
}
int RecordSyncfs(int fd) {
    const int result = gSyncfsBelow(fd);
    if (result == 0) {
        Disk &disk = gRecording->disk;
        disk.folderFlushed = disk.folder.size() - 1;
        for (const auto &[inode, history] : disk.bytes)
            disk.bytesFlushed[inode] = history.size() - 1;
        gRecording->events.push_back(Event::FolderFlushed);
    }
    return Recorded(result);
}

// The folder may be written and searched but not read: it is opened O_PATH.
int UnreadableFolder(int folder, const char *path, int flags, mode_t mode) {
    if ((flags & O_DIRECTORY) && (flags & O_TMPFILE) != O_TMPFILE && !(flags & O_PATH)) {
        errno = EACCES;
        return -1;
    }
    return RecordOpenat(folder, path, flags, mode);
}

const std::string kOld = "[System Setup]\r\nKeep = 1\r\nSpeed = 1\r\n" + std::string(5000, '#');
const std::string kNew = "[System Setup]\r\nKeep = 1\r\nSpeed= " + std::string(300, '2') + "\r\n" +
                         std::string(5000, '#');

struct Road {
    const char *name;
    bool linked;     // a second hard link: in place
    bool unreadable; // the folder may not be read
};
const Road kRoads[] = {{"in place", true, false},
                       {"in place, a folder that may not be read", true, true},
                       {"renamed", false, false},
                       {"renamed, a folder that may not be read", false, true}};

// One single-item write by `road`, every call that changes what is on disk recorded.
Recording Record(const Road &road, const ScratchDir &dir) {
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, kOld);
    if (road.linked) link(path.c_str(), dir.File("link.ini").c_str());
    Recording recording;
    recording.folder = dir.Path();
    struct stat info;
    stat(path.c_str(), &info);
    recording.file = info.st_ino;
    recording.disk.folder.push_back(Entries(dir.Path()));
    recording.disk.bytes[info.st_ino] = {kOld};
    recording.disk.bytesFlushed[info.st_ino] = 0;
    recording.after.push_back(recording.disk);
    gRecording = &recording;
    ResetOsCalls();
    gBelow = gOsCalls;
    // Named, not as a member: the entry is looked up by its name.
    gSyncfsBelow = reinterpret_cast<int (*)(int)>(GetOsCall("syncfs"));
    if (gSyncfsBelow) SetOsCall("syncfs", reinterpret_cast<AnyOsCall>(RecordSyncfs));
    gOsCalls.openat = road.unreadable ? UnreadableFolder : RecordOpenat;
    gOsCalls.linkat = RecordLinkat;
    gOsCalls.renameat = RecordRenameat;
    gOsCalls.renameat2 = RecordRenameat2;
    gOsCalls.unlinkat = RecordUnlinkat;
    gOsCalls.write = RecordWrite;
    gOsCalls.copy_file_range = RecordCopy;
    gOsCalls.ftruncate = RecordFtruncate;
    gOsCalls.fsync = RecordFsync;
    const std::string value(300, '2');
    const IniResult result = WriteItem(path.c_str(), "Speed", value.c_str(), IniString);
    ResetOsCalls();
    gRecording = nullptr;
    EXPECT_EQ(result, IniOk);
    EXPECT_EQ(ReadBytes(path), kNew);
    return recording;
}

// In place, the copy of the old content is named and that name flushed before
// the file changes, and the folder is flushed again once the copy is gone;
// after a rename, the folder is flushed. A folder that may not be read is
// flushed all the same.
TEST(PowerCut, TheFolderIsFlushedAroundTheCopy) {
    for (const Road &road : kRoads) {
        SCOPED_TRACE(road.name);
        ScratchDir dir;
        const Recording recording = Record(road, dir);
        const std::vector<Event> &events = recording.events;
        const auto first = std::find(events.begin(), events.end(), Event::FileChanged);
        if (road.linked) {
            ASSERT_NE(first, events.end()) << "the file was not rewritten in place";
            const auto named =
                std::find(std::make_reverse_iterator(first), events.rend(), Event::Named);
            ASSERT_NE(named, events.rend()) << "no copy named before the file changed";
            EXPECT_NE(std::find(named.base(), first, Event::FolderFlushed), first)
                << "the copy's name was not flushed before the file changed";
            const auto removed = std::find(first, events.end(), Event::Removed);
            ASSERT_NE(removed, events.end()) << "the copy was not removed";
            EXPECT_NE(std::find(removed, events.end(), Event::FolderFlushed), events.end())
                << "the copy's removal was not flushed";
        } else {
            EXPECT_EQ(first, events.end()) << "the file was rewritten in place";
            const auto renamed = std::find(events.rbegin(), events.rend(), Event::Named);
            ASSERT_NE(renamed, events.rend());
            EXPECT_NE(std::find(renamed.base(), events.end(), Event::FolderFlushed), events.end())
                << "the rename was not flushed";
        }
    }
}

// After any call, in every state the disk may hold, the settings file holds
// its old content or its new, or a copy beside it holds the old content whole.
TEST(PowerCut, EveryStateHoldsTheOldContentTheNewOrACopy) {
    for (const Road &road : kRoads) {
        SCOPED_TRACE(road.name);
        ScratchDir dir;
        const Recording recording = Record(road, dir);
        for (std::size_t call = 0; call < recording.after.size(); ++call) {
            const Disk &disk = recording.after[call];
            for (std::size_t f = disk.folderFlushed; f < disk.folder.size(); ++f) {
                const std::map<std::string, ino_t> &entries = disk.folder[f];
                SCOPED_TRACE("after call " + std::to_string(call) + ", folder state " +
                             std::to_string(f));
                // The bytes that one file may hold.
                auto states = [&](ino_t inode) {
                    const auto found = disk.bytes.find(inode);
                    std::vector<std::string> held;
                    if (found == disk.bytes.end()) return held;
                    const std::size_t flushed =
                        disk.bytesFlushed.count(inode) ? disk.bytesFlushed.at(inode) : 0;
                    held.assign(found->second.begin() + static_cast<std::ptrdiff_t>(flushed),
                                found->second.end());
                    return held;
                };
                const auto file = entries.find("settings.ini");
                ASSERT_NE(file, entries.end()) << "the settings file is gone";
                bool copy = false;
                for (const auto &[name, inode] : entries) {
                    if (name == "settings.ini" || name == "link.ini") continue;
                    const std::vector<std::string> held = states(inode);
                    copy = copy || (!held.empty() && std::all_of(held.begin(), held.end(),
                                                                 [](const std::string &bytes) {
                                                                     return bytes == kOld;
                                                                 }));
                }
                for (const std::string &bytes : states(file->second)) {
                    EXPECT_TRUE(bytes == kOld || bytes == kNew || copy)
                        << "torn (" << bytes.size() << " bytes), and no whole copy on disk";
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

} // namespace
} // namespace tessamere::test
