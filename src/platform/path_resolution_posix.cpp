#include "path_resolution_posix.h"
#include "os_calls.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace tessamere {

namespace {

bool SameTime(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Opens the folder part of `path`, relative to the folder `base` when it is
// relative, and gives the entry's name; false for a path that names no entry
// of a folder ("", "dir/", ".", "..").
bool OpenFolderOf(int base, const std::string &path, int &folder, std::string &name) {
    std::string::size_type slash = path.rfind('/');
    std::string part = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        errno = EISDIR;
        return false;
    }
    // Readable where allowed, so that it can be flushed after a rename.
    folder = OpenAt(base, part.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 && errno == EACCES) folder = OpenAt(base, part.c_str(), O_PATH | O_DIRECTORY);
    return folder >= 0;
}

// The most symlinks followed at the end of a path, as the system's own bound.
constexpr int kMaxLinks = 40;

} // namespace

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool AsRead(const struct stat &now, const struct stat &read) {
    return SameFile(now, read) && now.st_size == read.st_size &&
           SameTime(now.st_mtim, read.st_mtim) && SameTime(now.st_ctim, read.st_ctim);
}

bool EntryIs(int folder, const std::string &name, const struct stat &open, struct stat &entry) {
    return Retried(gOsCalls.fstatat, folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(entry, open);
}

bool EntryIs(int folder, const std::string &name, const struct stat &open) {
    struct stat entry;
    return EntryIs(folder, name, open, entry);
}

bool Resolve(const char *path, int &folder, std::string &name, struct stat &entry) {
    if (!OpenFolderOf(AT_FDCWD, path, folder, name)) return false;
    for (int links = 0;; ++links) {
        int error = 0;
        if (Retried(gOsCalls.fstatat, folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            // Missing: only its own name may be created, a dangling symlink's never.
            if (error == ENOENT && links == 0) {
                entry.st_mode = 0;
                return true;
            }
        } else if (!S_ISLNK(entry.st_mode)) {
            return true;
        } else if (links == kMaxLinks) {
            error = ELOOP;
        } else {
            std::string target(PATH_MAX, '\0');
            const ssize_t length =
                Retried(gOsCalls.readlinkat, folder, name.c_str(), target.data(), target.size());
            // No symlink there any more (EINVAL): looked at again.
            if (length < 0 && errno == EINVAL) continue;
            error = length < 0 ? errno : ENAMETOOLONG;
            int next = -1;
            if (length >= 0 && static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                error = OpenFolderOf(folder, target, next, name) ? 0 : errno;
            }
            CloseFile(folder);
            folder = next;
            if (error == 0) continue;
        }
        if (folder >= 0) CloseFile(folder);
        folder = -1;
        errno = error;
        return false;
    }
}

} // namespace tessamere
