#include "file_attributes_posix.h"
#include "os_calls.h"

#include <cerrno>
#include <cstring>
#include <linux/fs.h>
#include <string>

namespace tessamere {

namespace {

// The number of bytes in the extended attribute names of `fd`, or -1.
ssize_t AttributeNames(int fd, std::string &names) {
    ssize_t size = Retried(gOsCalls.flistxattr, fd, nullptr, size_t{0});
    if (size <= 0) return size == 0 || errno == ENOTSUP ? 0 : -1;
    names.resize(static_cast<std::size_t>(size));
    size = Retried(gOsCalls.flistxattr, fd, names.data(), names.size());
    if (size >= 0) names.resize(static_cast<std::size_t>(size));
    return size;
}

// True when `name` is one of the zero-separated `names`.
bool Listed(const std::string &names, const char *name) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
        if (std::strcmp(names.c_str() + at, name) == 0) return true;
    return false;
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
    // A default ACL of the folder gives the new file one the old lacks: it goes.
    if (AttributeNames(to, theirs) < 0) return false;
    for (std::size_t at = 0; at < theirs.size(); at += std::strlen(theirs.c_str() + at) + 1) {
        const char *name = theirs.c_str() + at;
        if (!Listed(names, name) && Retried(gOsCalls.fremovexattr, to, name) != 0) return false;
    }
    return AttributeNames(to, theirs) == static_cast<ssize_t>(names.size());
}

// Gives `to` the inode flags of `from` (chattr's: no atime updates,
// synchronous, no dump and the like) where the file system has them; false
// where the writer may not set them.
bool CarryInodeFlags(int from, int to) {
    const auto flags = [](int fd, unsigned long request, int &value) {
        return Retried(gOsCalls.ioctl, fd, request, static_cast<void *>(&value)) == 0;
    };
    int theirs = 0, ours = 0;
    if (!flags(from, FS_IOC_GETFLAGS, theirs)) return errno == ENOTTY || errno == EOPNOTSUPP;
    return flags(to, FS_IOC_GETFLAGS, ours) &&
           (ours == theirs || (flags(to, FS_IOC_SETFLAGS, theirs) &&
                               flags(to, FS_IOC_GETFLAGS, ours) && ours == theirs));
}

} // namespace

bool CarryAttributes(int from, const struct stat &info, int to) {
    // A change of owner the writer may not make fails here; the look at the
    // end tells whether the new file has them all the same.
    Retried(gOsCalls.fchown, to, info.st_uid, info.st_gid);
    struct stat now;
    if (Retried(gOsCalls.fchmod, to, info.st_mode & 07777) != 0 ||
        !CarryExtendedAttributes(from, to) || !CarryInodeFlags(from, to) ||
        Retried(gOsCalls.fstat, to, &now) != 0)
        return false;
    return now.st_uid == info.st_uid && now.st_gid == info.st_gid &&
           (now.st_mode & 07777) == (info.st_mode & 07777);
}

} // namespace tessamere
