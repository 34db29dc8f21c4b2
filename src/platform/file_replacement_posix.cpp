#include "file_attributes_posix.h"
#include "file_bytes_posix.h"
#include "file_lock_posix.h"
#include "file_replacement.h"
#include "held_signals.h"
#include "os_calls.h"
#include "path_resolution_posix.h"
#include "sibling_file_posix.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere {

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

FileReplacement::Opened FileReplacement::Open(const char *path, const LockDeadline &wait) {
    const bool again = place_.folder >= 0;
    Abandon();
    // The resolution's look at the entry serves the first round.
    struct stat entry;
    if (!again && !Resolve(path, place_.folder, place_.name, entry)) return Opened::Refused;
    bool looked = !again;
    // Other writers may replace the file again and again; each time the lock
    // is awaited anew on their file, until the call's one deadline.
    const timespec &deadline = wait.at;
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
        const Wait wait = Lock(handle_, place_.folder, place_.name, deadline);
        if (wait != Wait::Locked) {
            Abandon();
            if (wait == Wait::Busy) return Opened::Busy;
            continue;
        }
        // Taken under the lock, so that no other writer changes it since.
        place_.end = UINT64_MAX;
        struct stat &open = place_.status;
        if (Retried(gOsCalls.fstat, handle_, &open) != 0 || !S_ISREG(open.st_mode)) {
            Abandon();
            return Opened::Refused;
        }
        // Another writer may have replaced the file while the lock was awaited.
        if (EntryIs(place_.folder, place_.name, open)) {
            if (RepairLeftovers(place_.folder, place_.name, handle_, open)) return Opened::Yes;
            Abandon();
            return Opened::Refused;
        }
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

FileReplacement::Committed FileReplacement::Commit(const Splice &change) {
    HeldContent between(change.between);
    return Replace(change, between);
}

FileReplacement::Committed FileReplacement::CommitNew(ContentMaker &content) {
    FileSizeSignalHeld held;
    // A missing file appears complete or not at all, and never over one
    // that another writer stored meanwhile. It had no bytes to keep.
    bool ok = WriteAll(handle_, content) && Sync(handle_) &&
              (place_.temporary.empty() ? LinkUnnamed(handle_, place_.folder, place_.name)
                                        : MoveToNew(place_.folder, place_.temporary, place_.name));
    const bool taken = !ok && errno == EEXIST;
    if (ok) {
        place_.temporary.clear();
        // Its link count and its name on disk.
        Sync(handle_);
        SyncFolder(place_.folder, handle_);
    }
    Abandon();
    return ok ? Committed::Yes : taken ? Committed::Superseded : Committed::Failed;
}

FileReplacement::Step FileReplacement::CommitByRename(const Splice &asked, ContentMaker &between) {
    FileSizeSignalHeld held;
    const struct stat &info = place_.status;
    const Splice change = Within(asked, static_cast<std::uint64_t>(info.st_size));
    // A rename would split a file with other links from them.
    if (info.st_nlink != 1) return Step::Unsuitable;
    std::string name;
    int out = NewFile(place_.folder, place_.name, 0600, name);
    if (out < 0) {
        return errno == EACCES || errno == EPERM ? Step::Unsuitable : Step::Failed;
    }
    auto drop = [&] {
        CloseFile(out);
        if (!name.empty()) Retried(gOsCalls.unlinkat, place_.folder, name.c_str(), 0);
    };
    if (!CarryAttributes(handle_, info, out)) {
        drop();
        return Step::Unsuitable;
    }
    // An unnamed file's bytes are flushed with its link count once it has a
    // name: one flush for both, as a flush of its bytes alone first would
    // wait on the disk twice.
    const bool unnamed = name.empty();
    const bool written =
        WriteChanged(handle_, static_cast<std::uint64_t>(info.st_size), change, between, out);
    if (!written || (!unnamed && !Sync(out))) {
        drop();
        return Step::Failed;
    }
    // Named at the last moment, flushed, and renamed right after the last
    // look, so that a writer killed leaves a file behind only in between.
    while (name.empty()) {
        const std::string candidate = RandomName(place_.name);
        if (LinkUnnamed(out, place_.folder, candidate))
            name = candidate;
        else if (errno != EEXIST)
            break;
    }
    const bool named = !name.empty() && (!unnamed || Sync(out));
    // The last look before the rename, under the lock: the entry still names
    // the locked file, as it was read, whose owner and permissions the new
    // file carries.
    struct stat entry;
    if (named && !(EntryIs(place_.folder, place_.name, info, entry) && AsRead(entry, info))) {
        drop();
        return Step::Superseded;
    }
    // A hard link made since the open would keep the old content after the
    // rename.
    if (named && entry.st_nlink != 1) {
        drop();
        return Step::Unsuitable;
    }
    const bool renamed = named && Retried(gOsCalls.renameat, place_.folder, name.c_str(),
                                          place_.folder, place_.name.c_str()) == 0;
    const int why = errno;
    if (!renamed) {
        drop();
        // A bind-mounted file, a sticky folder, another file system.
        return why == EBUSY || why == EPERM || why == EXDEV ? Step::Unsuitable : Step::Failed;
    }
    // The rename flushed once the lock is let go, so that the next writer
    // need not wait for it.
    Abandon();
    SyncFolder(place_.folder, out);
    // Flushed already; a close that fails now loses nothing.
    CloseFile(out);
    return Step::Done;
}

FileReplacement::Committed FileReplacement::CommitInPlace(const Splice &change,
                                                          ContentMaker &between) {
    FileSizeSignalHeld held;
    struct stat entry;
    if (!EntryIs(place_.folder, place_.name, place_.status, entry) ||
        !AsRead(entry, place_.status)) {
        Abandon();
        return Committed::Superseded;
    }
    // The bytes before `from` stay where they are; `between` replaces those up
    // to `to`; the tail after them moves by the difference.
    const std::uint64_t size = static_cast<std::uint64_t>(entry.st_size);
    const Splice within = Within(change, size);
    const std::uint64_t from = within.from, to = within.to;
    const std::uint64_t tail = size - to;
    const std::uint64_t moved = from + MadeSize(between); // where the tail goes
    const std::uint64_t resized = moved + tail;
    // The old content stays beside the file until the new one is on disk,
    // where the folder allows a file; where not, the bytes that `between`
    // replaces are held, and the tail can be moved back.
    std::string copy;
    const int kept = KeepOldContent(place_.folder, place_.name, handle_, size, entry.st_ino, copy);
    std::string replaced;
    if (kept < 0) {
        replaced.resize(static_cast<std::size_t>(to - from));
        if (!ReadWhole(handle_, from, replaced.data(), replaced.size())) {
            Abandon();
            return Committed::Failed;
        }
    }
    // The space first, so that a full disk fails before a byte changes; where
    // the file system or a sandbox refuses to reserve, the rewrite goes on.
    bool whole = resized == 0 ||
                 Retried(gOsCalls.fallocate, handle_, FALLOC_FL_KEEP_SIZE, off_t{0},
                         static_cast<off_t>(resized)) == 0 ||
                 errno == EOPNOTSUPP || errno == ENOSYS || errno == EPERM;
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
    // The copy stays where putting the old content back failed, for the next
    // writer to put it back; gone, it is gone on disk too.
    if (!restored) copy.clear();
    if (!copy.empty() && Retried(gOsCalls.unlinkat, place_.folder, copy.c_str(), 0) == 0)
        SyncFolder(place_.folder, handle_);
    if (kept >= 0) CloseFile(kept);
    Abandon();
    return whole ? Committed::Yes : Committed::Failed;
}

} // namespace tessamere
