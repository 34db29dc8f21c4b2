#include "sibling_file_posix.h"
#include "file_bytes_posix.h"
#include "os_calls.h"
#include "temporary_name.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace tessamere {

namespace {

std::string DescriptorPath(int fd) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return link;
}

// Fills `bits` from the kernel's generator, or where a sandbox refuses the
// call, from /dev/urandom; where neither answers, from the clocks and this
// thread's stack, so that names still rarely meet (a name found taken, by
// chance or planted, is only tried again).
void RandomBits(unsigned long (&bits)[2]) {
    if (Retried(gOsCalls.getrandom, static_cast<void *>(bits), sizeof bits, 0u) ==
        static_cast<ssize_t>(sizeof bits))
        return;
    const int source = OpenAt(AT_FDCWD, "/dev/urandom", O_RDONLY);
    if (source >= 0) {
        const ssize_t got = Retried(gOsCalls.read, source, static_cast<void *>(bits), sizeof bits);
        CloseFile(source);
        if (got == static_cast<ssize_t>(sizeof bits)) return;
    }
    timespec wall = {}, now = {};
    Retried(gOsCalls.clock_gettime, CLOCK_REALTIME, &wall);
    Retried(gOsCalls.clock_gettime, CLOCK_MONOTONIC, &now);
    bits[0] =
        static_cast<unsigned long>(wall.tv_sec) << 30 ^ static_cast<unsigned long>(wall.tv_nsec);
    bits[1] = static_cast<unsigned long>(now.tv_nsec) ^ reinterpret_cast<std::uintptr_t>(&wall);
}

// A new, empty file in `folder` under a random name.
int NewNamedFile(int folder, const std::string &beside, mode_t mode, std::string &name) {
    for (;;) {
        name = RandomName(beside);
        int fd = OpenAt(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        // Locked while its writer lives, so that no other writer takes it for
        // one that a killed writer left.
        if (fd >= 0) Retried(gOsCalls.flock, fd, LOCK_EX | LOCK_NB);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

} // namespace

std::string RandomName(const std::string &beside) {
    unsigned long bits[2];
    RandomBits(bits);
    return TemporaryName(beside, "/", bits[0], bits[1]);
}

int NewFile(int folder, const std::string &beside, mode_t mode, std::string &name) {
    name.clear();
    int fd = OpenAt(folder, ".", O_TMPFILE | O_RDWR, mode);
    struct stat seen;
    if (fd >= 0 && Retried(gOsCalls.fstatat, AT_FDCWD, DescriptorPath(fd).c_str(), &seen, 0) == 0)
        return fd;
    // No unnamed files here, or a sandbox that refuses them (EPERM): the new
    // file gets a name at its creation.
    if (fd >= 0)
        CloseFile(fd);
    else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != EPERM)
        return fd;
    return NewNamedFile(folder, beside, mode, name);
}

bool LinkUnnamed(int fd, int folder, const std::string &name) {
    return Retried(gOsCalls.linkat, AT_FDCWD, DescriptorPath(fd).c_str(), folder, name.c_str(),
                   AT_SYMLINK_FOLLOW) == 0;
}

bool MoveToNew(int folder, const std::string &from, const std::string &to) {
    if (Retried(gOsCalls.renameat2, folder, from.c_str(), folder, to.c_str(),
                unsigned{RENAME_NOREPLACE}) == 0)
        return true;
    // No such call, or a sandbox that refuses it: a link to the new name,
    // which fails as well where the name is taken.
    if (errno != EINVAL && errno != ENOSYS && errno != EPERM) return false;
    if (Retried(gOsCalls.linkat, folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
    Retried(gOsCalls.unlinkat, folder, from.c_str(), 0);
    return true;
}

int KeepOldContent(int folder, const std::string &beside, int file, std::uint64_t size, ino_t inode,
                   std::string &copy) {
    std::string filling; // its name while it is filled, if it needs one
    copy.clear();
    const int fd = NewFile(folder, beside, 0600, filling);
    if (fd < 0) return -1;
    Retried(gOsCalls.flock, fd, LOCK_EX | LOCK_NB);
    const bool unnamed = filling.empty();
    bool ok = CopyRange(file, 0, kToTheEnd, fd, size) && Sync(fd);
    while (ok && copy.empty()) {
        const std::string name =
            OldContentName(beside, "/", RandomName(beside), static_cast<unsigned long>(inode));
        if (unnamed ? LinkUnnamed(fd, folder, name) : MoveToNew(folder, filling, name)) {
            copy = name;
            filling.clear();
        } else {
            ok = errno == EEXIST;
        }
    }
    // Its link count and its name on disk before a byte of the file changes.
    ok = ok && (!unnamed || Sync(fd)) && SyncFolder(folder, fd);
    if (ok) return fd;
    CloseFile(fd);
    for (const std::string *name : {&filling, &copy})
        if (!name->empty()) Retried(gOsCalls.unlinkat, folder, name->c_str(), 0);
    copy.clear();
    return -1;
}

bool RepairLeftovers(int folder, const std::string &name, int file, struct stat &info) {
    std::vector<std::string> found;
    unsigned long inode = 0;
    if (Retried(gOsCalls.lseek, folder, off_t{0}, SEEK_SET) == 0) {
        alignas(dirent64) char block[1 << 13];
        ssize_t got;
        while ((got = Retried(gOsCalls.getdents64, folder, static_cast<void *>(block),
                              sizeof block)) > 0)
            for (ssize_t at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(block + at);
                if (SiblingOf(name, entry->d_name, inode) != Sibling::Other)
                    found.emplace_back(entry->d_name);
                at += entry->d_reclen;
            }
    }
    bool removed = false, restored = false;
    const uid_t user = found.empty() ? 0 : gOsCalls.geteuid();
    for (const std::string &leftover : found) {
        const Sibling kind = SiblingOf(name, leftover, inode);
        // A copy of a file that is no longer there is kept: another link may reach it.
        if (kind == Sibling::OldContent && inode != static_cast<unsigned long>(info.st_ino))
            continue;
        // Looked at before it is opened: a device put there is never opened.
        struct stat status;
        if (Retried(gOsCalls.fstatat, folder, leftover.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
                0 ||
            !S_ISREG(status.st_mode))
            continue;
        const ino_t looked = status.st_ino;
        const int fd =
            OpenAt(folder, leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        const bool left = Retried(gOsCalls.fstat, fd, &status) == 0 && S_ISREG(status.st_mode) &&
                          status.st_ino == looked && status.st_nlink == 1 &&
                          (status.st_uid == user ||
                           (kind == Sibling::NewContent && status.st_uid == info.st_uid)) &&
                          Retried(gOsCalls.flock, fd, LOCK_EX | LOCK_NB) == 0;
        if (left && kind == Sibling::OldContent) {
            const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
            if (!(Seek(file, 0) && CopyRange(fd, 0, kToTheEnd, file, size) &&
                  Retried(gOsCalls.ftruncate, file, static_cast<off_t>(size)) == 0 && Sync(file))) {
                CloseFile(fd);
                return false;
            }
            restored = true;
        }
        if (left && Retried(gOsCalls.unlinkat, folder, leftover.c_str(), 0) == 0) removed = true;
        CloseFile(fd);
    }
    if (removed) SyncFolder(folder, file);
    return !restored || Retried(gOsCalls.fstat, file, &info) == 0;
}

} // namespace tessamere
