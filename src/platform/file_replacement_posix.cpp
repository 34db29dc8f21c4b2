#include "file_replacement.h"
#include "held_signals.h"
#include "os_calls.h"
#include "temporary_name.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere {

namespace {

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the entry `name` in `folder`, not followed, is the file of status
// `open`; gives the entry's status in `entry`.
bool EntryIs(int folder, const std::string &name, const struct stat &open, struct stat &entry) {
    return Retried(gOsCalls.fstatat, folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(entry, open);
}

bool EntryIs(int folder, const std::string &name, const struct stat &open) {
    struct stat entry;
    return EntryIs(folder, name, open, entry);
}

// Opens the folder part of `path` and gives the entry's name; false for a
// path that names no entry of a folder ("", "dir/", ".", "..").
bool OpenFolderOf(const std::string &path, int &folder, std::string &name) {
    std::string::size_type slash = path.rfind('/');
    std::string part = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        errno = EISDIR;
        return false;
    }
    // Readable where allowed, so that it can be flushed after a rename.
    folder = OpenAt(AT_FDCWD, part.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 && errno == EACCES)
        folder = OpenAt(AT_FDCWD, part.c_str(), O_PATH | O_DIRECTORY);
    return folder >= 0;
}

std::string DescriptorPath(int fd) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return link;
}

// The folder and name of the final target of `path`, resolved by the system
// (symlinks followed) and read back from the descriptor it gave, checked to
// name that same file still; `entry` is then the entry's status. A missing
// file is created only under its own name, never through a symlink.
bool Resolve(const char *path, int &folder, std::string &name, struct stat &entry) {
    // Another writer may replace the file between the two looks; the lookup
    // is then made again, before anything was done with the file.
    for (int attempt = 0; attempt < 64; ++attempt) {
        int target = OpenAt(AT_FDCWD, path, O_PATH);
        if (target < 0) {
            if (errno != ENOENT) return false;
            // A dangling symlink is refused; a file another writer stored
            // since the lookup is looked up again.
            if (Retried(gOsCalls.fstatat, AT_FDCWD, path, &entry, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!S_ISLNK(entry.st_mode)) continue;
                errno = ENOENT;
                return false;
            }
            if (!OpenFolderOf(path, folder, name)) return false;
            entry.st_mode = 0; // missing
            return true;
        }
        std::string resolved(PATH_MAX, '\0');
        ssize_t length = Retried(gOsCalls.readlinkat, AT_FDCWD, DescriptorPath(target).c_str(),
                                 resolved.data(), resolved.size());
        bool found = length > 0 && static_cast<std::size_t>(length) < resolved.size();
        if (found) {
            resolved.resize(static_cast<std::size_t>(length));
            found = OpenFolderOf(resolved, folder, name);
        }
        struct stat open;
        const bool same = found && Retried(gOsCalls.fstat, target, &open) == 0 &&
                          EntryIs(folder, name, open, entry);
        CloseFile(target);
        if (same) return true;
        // Replaced by another writer's file, or removed: looked up again. A
        // symlink or anything else put there is refused.
        struct stat now;
        const bool again = found && (Retried(gOsCalls.fstatat, folder, name.c_str(), &now,
                                             AT_SYMLINK_NOFOLLOW) == 0
                                         ? S_ISREG(now.st_mode)
                                         : errno == ENOENT);
        if (found) CloseFile(folder);
        folder = -1;
        if (!again) {
            errno = ELOOP;
            return false;
        }
    }
    errno = EBUSY;
    return false;
}

// A name beside `beside` that no one can guess.
bool RandomName(const std::string &beside, std::string &name) {
    unsigned long bits[2];
    if (Retried(gOsCalls.getrandom, bits, sizeof bits, 0u) != static_cast<ssize_t>(sizeof bits))
        return false;
    name = TemporaryName(beside, "/", bits[0], bits[1]);
    return true;
}

// A new, empty file in `folder` under a random name.
int NewNamedFile(int folder, const std::string &beside, mode_t mode, std::string &name) {
    for (;;) {
        if (!RandomName(beside, name)) return -1;
        int fd = OpenAt(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

// A new, empty file in `folder`: unnamed (`name` empty) where the file system
// allows, so that a writer killed leaves nothing behind, else named at random.
int NewFile(int folder, const std::string &beside, mode_t mode, std::string &name) {
    name.clear();
    int fd = OpenAt(folder, ".", O_TMPFILE | O_RDWR, mode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    return NewNamedFile(folder, beside, mode, name);
}

// Gives the unnamed file `fd` the name `name` in `folder`; EEXIST when taken.
bool LinkUnnamed(int fd, int folder, const std::string &name) {
    if (Retried(gOsCalls.linkat, AT_FDCWD, DescriptorPath(fd).c_str(), folder, name.c_str(),
                AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Without /proc, the form that needs the privilege to do so.
    return errno == ENOENT &&
           Retried(gOsCalls.linkat, fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Moves the named file `from` to `to` in `folder` unless `to` exists (EEXIST).
bool MoveToNew(int folder, const std::string &from, const std::string &to) {
    if (Retried(gOsCalls.renameat2, folder, from.c_str(), folder, to.c_str(),
                unsigned{RENAME_NOREPLACE}) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (Retried(gOsCalls.linkat, folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
    Retried(gOsCalls.unlinkat, folder, from.c_str(), 0);
    return true;
}

// The time by which the writer gives up waiting for the lock.
bool Deadline(timespec &deadline) {
    if (Retried(gOsCalls.clock_gettime, CLOCK_MONOTONIC, &deadline) != 0) return false;
    deadline.tv_sec += kLockWaitSeconds;
    return true;
}

// True once `deadline` has passed (or the clock cannot tell).
bool Passed(const timespec &deadline) {
    timespec now;
    return Retried(gOsCalls.clock_gettime, CLOCK_MONOTONIC, &now) != 0 ||
           now.tv_sec > deadline.tv_sec ||
           (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Takes the exclusive lock on `fd`, waiting until `deadline` at most.
bool Lock(int fd, const timespec &deadline) {
    long pause = 100000; // nanoseconds, doubled up to 10 ms
    for (;;) {
        if (Retried(gOsCalls.flock, fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK || Passed(deadline)) return false;
        const timespec span = {0, pause};
        Retried(gOsCalls.nanosleep, &span, nullptr);
        pause = pause < 5000000 ? pause * 2 : 10000000;
    }
}

// Writes all of `content`, retrying on EINTR and short writes.
bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t put =
            Retried(gOsCalls.write, fd, static_cast<const void *>(content.data()), content.size());
        if (put <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Writes all the bytes `content` makes.
bool WriteAll(int fd, ContentMaker &content) {
    return MakeInto(content, [fd](std::string_view bytes) { return WriteAll(fd, bytes); });
}

bool Sync(int fd) {
    return Retried(gOsCalls.fsync, fd) == 0;
}

// Bytes go through memory in blocks of this size where the kernel cannot copy
// them, or where they move within one file.
constexpr std::size_t kBlockSize = 1 << 14;

// Sets the position of `fd` to `offset`.
bool Seek(int fd, std::uint64_t offset) {
    return Retried(gOsCalls.lseek, fd, static_cast<off_t>(offset), SEEK_SET) ==
           static_cast<off_t>(offset);
}

// Reads all `size` bytes of `fd` at `offset`; false on a failure and at its end.
bool ReadWhole(int fd, std::uint64_t offset, char *out, std::size_t size) {
    while (size > 0) {
        const ssize_t got =
            Retried(gOsCalls.pread, fd, static_cast<void *>(out), size, static_cast<off_t>(offset));
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Errors that say only that these two files cannot be copied between in the
// kernel; the bytes then go through memory.
bool NoDirectCopy(int error) {
    return error == EXDEV || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// Copies the bytes of `in` from `from` up to `to` (its end for kToTheEnd) to
// the position of `out`, in the kernel where it can. False on a failure and
// when `in` ends before `to`. A copy to the end asks for a byte more than
// `size`, the size of `in` last seen, so that a copy short of that byte shows
// the end.
bool CopyRange(int in, std::uint64_t from, std::uint64_t to, int out, std::uint64_t size) {
    char block[kBlockSize];
    bool direct = true; // false where the kernel cannot copy: through `block`
    off_t at = static_cast<off_t>(from);
    while (static_cast<std::uint64_t>(at) < to) {
        const std::uint64_t left = to == kToTheEnd && static_cast<std::uint64_t>(at) <= size
                                       ? size + 1 - static_cast<std::uint64_t>(at)
                                       : to - static_cast<std::uint64_t>(at);
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, std::uint64_t{1} << 30));
        ssize_t got;
        if (direct) {
            got = Retried(gOsCalls.copy_file_range, in, &at, out, static_cast<off_t *>(nullptr),
                          want, 0u);
            if (got < 0 && NoDirectCopy(errno)) {
                direct = false;
                continue;
            }
        } else {
            want = std::min(want, sizeof block);
            got = Retried(gOsCalls.pread, in, static_cast<void *>(block), want, at);
            if (got > 0 && !WriteAll(out, {block, static_cast<std::size_t>(got)})) return false;
            if (got > 0) at += got;
        }
        if (got < 0) return false;
        if (got == 0) return to == kToTheEnd;
        if (to == kToTheEnd && static_cast<std::uint64_t>(at) == size &&
            static_cast<std::size_t>(got) < want)
            return true;
    }
    return true;
}

// Writes what `change`, its new bytes made by `between`, makes of the content
// of `in` (of size `size` when last seen) to the position of `out`.
bool WriteChanged(int in, std::uint64_t size, const Splice &change, ContentMaker &between,
                  int out) {
    return CopyRange(in, 0, change.from, out, size) && WriteAll(out, between) &&
           (change.to >= size || CopyRange(in, change.to, kToTheEnd, out, size));
}

// What a move reports when the piece it failed on could not be put back.
constexpr std::uint64_t kTorn = UINT64_MAX;

// Moves the `length` bytes of `fd` at `from` to `to`, one block at a time,
// starting at the end that the move leaves behind, so that no piece lands on
// bytes still to move. On a failure `moved` tells how many bytes moved whole
// (the last ones of the range when it moves toward the end, else the first):
// the piece in hand goes back where it came from first, and kTorn when that
// fails too.
bool MoveBytes(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t length,
               std::uint64_t &moved) {
    char block[kBlockSize];
    const bool backward = to > from;
    for (moved = 0; moved < length;) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - moved, kBlockSize));
        const std::uint64_t at = backward ? length - moved - piece : moved;
        if (!ReadWhole(fd, from + at, block, piece)) return false;
        if (!Seek(fd, to + at) || !WriteAll(fd, {block, piece})) {
            if (!Seek(fd, from + at) || !WriteAll(fd, {block, piece})) moved = kTorn;
            return false;
        }
        moved += piece;
    }
    return true;
}

// The number of bytes in the extended attribute names of `fd`, or -1.
ssize_t AttributeNames(int fd, std::string &names) {
    ssize_t size = Retried(gOsCalls.flistxattr, fd, nullptr, size_t{0});
    if (size <= 0) return size == 0 || errno == ENOTSUP ? 0 : -1;
    names.resize(static_cast<std::size_t>(size));
    size = Retried(gOsCalls.flistxattr, fd, names.data(), names.size());
    if (size >= 0) names.resize(static_cast<std::size_t>(size));
    return size;
}

// Copies every extended attribute of `from` (the ACL among them) to `to`,
// which must end with no others.
bool CarryExtendedAttributes(int from, int to) {
    std::string names, theirs, value;
    if (AttributeNames(from, names) < 0) return false;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char *name = names.c_str() + at;
        ssize_t size = Retried(gOsCalls.fgetxattr, from, name, nullptr, size_t{0});
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        size = Retried(gOsCalls.fgetxattr, from, name, value.data(), value.size());
        if (size < 0 ||
            Retried(gOsCalls.fsetxattr, to, name, value.data(), static_cast<size_t>(size), 0) != 0)
            return false;
    }
    // A default ACL of the folder gives the new file one the old lacked.
    return AttributeNames(to, theirs) == static_cast<ssize_t>(names.size());
}

// Gives `to` everything of the file `from` (status `info`) that a rename would
// otherwise lose: owner, group, permission bits, ACL, extended attributes.
bool CarryAttributes(int from, const struct stat &info, int to) {
    // A change of owner the writer may not make fails here; the look at the
    // end tells whether the new file has them all the same.
    Retried(gOsCalls.fchown, to, info.st_uid, info.st_gid);
    struct stat now;
    if (Retried(gOsCalls.fchmod, to, info.st_mode & 07777) != 0 ||
        !CarryExtendedAttributes(from, to) || Retried(gOsCalls.fstat, to, &now) != 0)
        return false;
    return now.st_uid == info.st_uid && now.st_gid == info.st_gid &&
           (now.st_mode & 07777) == (info.st_mode & 07777);
}

// Keeps SIGXFSZ from the calling thread while it lives, so that a write past
// the file-size limit fails (EFBIG) instead of ending the host; one that such
// a write raised is taken when it ends.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld() {
        const sigset_t signal = OneSignal(SIGXFSZ);
        held_ = gOsCalls.pthread_sigmask(SIG_BLOCK, &signal, &old_) == 0;
    }
    ~FileSizeSignalHeld() {
        if (!held_) return;
        TakePending(SIGXFSZ, old_);
        gOsCalls.pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld &) = delete;
    FileSizeSignalHeld &operator=(const FileSizeSignalHeld &) = delete;

private:
    sigset_t old_;
    bool held_ = false;
};

} // namespace

FileReplacement::~FileReplacement() {
    Abandon();
    if (place_.folder >= 0) CloseFile(place_.folder);
}

void FileReplacement::Abandon() {
    if (handle_ >= 0) {
        // Let go before the close: a child forked meanwhile holds the
        // descriptor too, and would keep the lock alive.
        gOsCalls.flock(handle_, LOCK_UN);
        CloseFile(handle_);
    }
    handle_ = -1;
    if (!place_.temporary.empty())
        Retried(gOsCalls.unlinkat, place_.folder, place_.temporary.c_str(), 0);
    place_.temporary.clear();
    created_ = false;
}

FileReplacement::Opened FileReplacement::Open(const char *path) {
    const bool again = place_.folder >= 0;
    Abandon();
    // The resolution's look at the entry serves the first round.
    struct stat entry;
    if (!again && !Resolve(path, place_.folder, place_.name, entry)) return Opened::Refused;
    bool looked = !again;
    // Other writers may replace the file again and again; each time the lock
    // is awaited anew on their file, until the deadline.
    timespec deadline;
    if (!Deadline(deadline)) return Opened::Busy;
    for (;; looked = false) {
        if (looked ? entry.st_mode == 0
                   : Retried(gOsCalls.fstatat, place_.folder, place_.name.c_str(), &entry,
                             AT_SYMLINK_NOFOLLOW) != 0) {
            if (!looked && errno != ENOENT) return Opened::Refused;
            // Proved creatable by the new file itself, which gets its name at the commit.
            handle_ = NewFile(place_.folder, place_.name, 0666, place_.temporary);
            created_ = handle_ >= 0;
            return created_ ? Opened::Yes : Opened::Refused;
        }
        // A symlink put there since the path was resolved is refused too.
        if (!S_ISREG(entry.st_mode)) return Opened::Refused;
        // O_NONBLOCK: a FIFO put there meanwhile must not hold the open.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        handle_ = OpenAt(place_.folder, place_.name.c_str(), O_RDWR | flags);
        // A file that may be written but not read can still be replaced whole.
        if (handle_ < 0 && errno == EACCES)
            handle_ = OpenAt(place_.folder, place_.name.c_str(), O_WRONLY | flags);
        if (handle_ < 0) {
            if (errno != ENOENT && errno != ELOOP) return Opened::Refused;
            // Changed since the look: look again, as long as the wait allows.
            if (Passed(deadline)) return Opened::Busy;
            continue;
        }
        if (!Lock(handle_, deadline)) {
            Abandon();
            return Opened::Busy;
        }
        // Taken under the lock, so that no other writer changes it since.
        place_.end = UINT64_MAX;
        struct stat &open = place_.status;
        if (Retried(gOsCalls.fstat, handle_, &open) != 0 || !S_ISREG(open.st_mode)) {
            Abandon();
            return Opened::Refused;
        }
        // Another writer may have replaced the file while the lock was awaited.
        if (EntryIs(place_.folder, place_.name, open)) return Opened::Yes;
        Abandon();
        // Within the same wait, so that a program that keeps replacing the
        // file cannot hold the writer.
        if (Passed(deadline)) return Opened::Busy;
    }
}

bool FileReplacement::ReadContent(std::string &content) {
    content.clear();
    if (created_) return true;
    // The size seen at the open and one byte more: a file that did not grow
    // is read, its end seen, in one read.
    const std::size_t size = static_cast<std::size_t>(place_.status.st_size);
    content.resize(size + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == content.size()) content.resize(2 * content.size());
        ssize_t got = Retried(gOsCalls.pread, handle_, static_cast<void *>(content.data() + have),
                              content.size() - have, static_cast<off_t>(have));
        if (got < 0) return false;
        have += static_cast<std::size_t>(got);
        if (got == 0 || (have == size && have < content.size())) break;
    }
    content.resize(have);
    return true;
}

std::int64_t FileReplacement::ReadAt(std::uint64_t offset, char *out, std::size_t size) {
    // A read that came up short where the size seen at the open ends has
    // shown the end already; the read that would only report it is spared.
    if (created_ || offset == place_.end) return 0;
    const ssize_t got = Retried(gOsCalls.pread, handle_, static_cast<void *>(out), size,
                                static_cast<off_t>(offset));
    const std::uint64_t reached = offset + static_cast<std::uint64_t>(got);
    if (got >= 0 && static_cast<std::size_t>(got) < size &&
        reached == static_cast<std::uint64_t>(place_.status.st_size))
        place_.end = reached;
    return got;
}

FileReplacement::Committed FileReplacement::Commit(std::string_view content) {
    return Commit(Splice{0, kToTheEnd, content});
}

FileReplacement::Committed FileReplacement::Commit(ContentMaker &content) {
    return Commit(Splice{0, kToTheEnd, {}}, content);
}

FileReplacement::Committed FileReplacement::Commit(const Splice &change) {
    HeldContent between(change.between);
    return Commit(change, between);
}

FileReplacement::Committed FileReplacement::Commit(const Splice &change, ContentMaker &between) {
    FileSizeSignalHeld held;
    if (created_) {
        // A missing file appears complete or not at all, and never over one
        // that another writer stored meanwhile. It had no bytes to keep.
        bool ok =
            WriteAll(handle_, between) && Sync(handle_) &&
            (place_.temporary.empty() ? LinkUnnamed(handle_, place_.folder, place_.name)
                                      : MoveToNew(place_.folder, place_.temporary, place_.name));
        const bool taken = !ok && errno == EEXIST;
        if (ok) place_.temporary.clear();
        Abandon();
        if (ok) Sync(place_.folder);
        return ok ? Committed::Yes : taken ? Committed::Superseded : Committed::Failed;
    }
    const struct stat &info = place_.status;
    // A rename would split a file with other links from them.
    if (info.st_nlink != 1) return CommitInPlace(change, between);
    std::string name;
    int out = NewFile(place_.folder, place_.name, 0600, name);
    if (out < 0) {
        if (errno == EACCES || errno == EPERM) return CommitInPlace(change, between);
        Abandon();
        return Committed::Failed;
    }
    auto drop = [&] {
        CloseFile(out);
        if (!name.empty()) Retried(gOsCalls.unlinkat, place_.folder, name.c_str(), 0);
    };
    if (!CarryAttributes(handle_, info, out)) {
        drop();
        return CommitInPlace(change, between);
    }
    if (!WriteChanged(handle_, static_cast<std::uint64_t>(info.st_size), change, between, out) ||
        !Sync(out)) {
        drop();
        Abandon();
        return Committed::Failed;
    }
    // The last look before the rename, under the lock: the entry still names
    // the locked file, whose owner and permissions the new file carries.
    if (!EntryIs(place_.folder, place_.name, info)) {
        drop();
        Abandon();
        return Committed::Superseded;
    }
    // Named at the last moment and renamed at once, so that a writer killed
    // leaves a file behind only in between.
    while (name.empty()) {
        std::string candidate;
        if (!RandomName(place_.name, candidate)) break;
        if (LinkUnnamed(out, place_.folder, candidate))
            name = candidate;
        else if (errno != EEXIST)
            break;
    }
    const bool renamed = !name.empty() && Retried(gOsCalls.renameat, place_.folder, name.c_str(),
                                                  place_.folder, place_.name.c_str()) == 0;
    const int why = errno;
    if (!renamed) {
        drop();
        // A bind-mounted file, a sticky folder, another file system.
        if (why == EBUSY || why == EPERM || why == EXDEV) return CommitInPlace(change, between);
        Abandon();
        return Committed::Failed;
    }
    // Flushed already; a close that fails now loses nothing.
    CloseFile(out);
    Sync(place_.folder);
    Abandon();
    return Committed::Yes;
}

FileReplacement::Committed FileReplacement::CommitInPlace(const Splice &change,
                                                          ContentMaker &between) {
    struct stat entry;
    if (!EntryIs(place_.folder, place_.name, place_.status, entry)) {
        Abandon();
        return Committed::Superseded;
    }
    // The bytes before `from` stay where they are; `between` replaces those up
    // to `to`; the tail after them moves by the difference.
    const std::uint64_t size = static_cast<std::uint64_t>(entry.st_size);
    const std::uint64_t from = std::min(change.from, size);
    const std::uint64_t to = std::clamp(change.to, from, size);
    const std::uint64_t tail = size - to;
    const std::uint64_t moved = from + MadeSize(between); // where the tail goes
    const std::uint64_t resized = moved + tail;
    // The old content stays beside the file until the new one is on disk,
    // where the folder allows a file; where not, the bytes that `between`
    // replaces are held, and the tail can be moved back.
    std::string copy;
    int kept = NewNamedFile(place_.folder, place_.name, 0600, copy);
    if (kept >= 0 && !(CopyRange(handle_, 0, kToTheEnd, kept, size) && Sync(kept))) {
        CloseFile(kept);
        Retried(gOsCalls.unlinkat, place_.folder, copy.c_str(), 0);
        copy.clear();
        kept = -1;
    }
    std::string replaced;
    if (kept < 0) {
        replaced.resize(static_cast<std::size_t>(to - from));
        if (!ReadWhole(handle_, from, replaced.data(), replaced.size())) {
            Abandon();
            return Committed::Failed;
        }
    }
    // The space first, so that a full disk fails before a byte changes.
    bool whole = resized == 0 ||
                 Retried(gOsCalls.fallocate, handle_, FALLOC_FL_KEEP_SIZE, off_t{0},
                         static_cast<off_t>(resized)) == 0 ||
                 errno == EOPNOTSUPP || errno == ENOSYS;
    bool restored = true;
    auto put = [&](auto &bytes) { return Seek(handle_, from) && WriteAll(handle_, bytes); };
    auto cut = [&](std::uint64_t length) {
        return Retried(gOsCalls.ftruncate, handle_, static_cast<off_t>(length)) == 0;
    };
    if (whole && kept >= 0) {
        // The tail comes from the copy; on a failure, all from `from` on.
        whole = put(between) &&
                (moved == to || tail == 0 || CopyRange(kept, to, kToTheEnd, handle_, size)) &&
                (resized >= size || cut(resized)) && Sync(handle_);
        restored =
            whole || (Seek(handle_, from) && CopyRange(kept, from, kToTheEnd, handle_, size) &&
                      cut(size) && Sync(handle_));
    } else if (whole) {
        // A tail that moves toward the end makes room before `between` comes;
        // one that moves toward the start follows it.
        std::uint64_t done = 0, undone = 0;
        auto shift = [&] { return moved == to || MoveBytes(handle_, to, moved, tail, done); };
        whole = (moved > to ? shift() && put(between) : put(between) && shift()) &&
                (resized >= size || cut(resized)) && Sync(handle_);
        // Where the bytes that moved lie, counted from the tail's start.
        const std::uint64_t at = moved > to ? tail - done : 0;
        restored = whole || (done != kTorn &&
                             (done == 0 || MoveBytes(handle_, moved + at, to + at, done, undone)) &&
                             put(replaced) && cut(size) && Sync(handle_));
    }
    if (kept >= 0) CloseFile(kept);
    // The copy stays where putting the old content back failed.
    if (!restored) copy.clear();
    if (!copy.empty()) Retried(gOsCalls.unlinkat, place_.folder, copy.c_str(), 0);
    Abandon();
    return whole ? Committed::Yes : Committed::Failed;
}

} // namespace tessamere
