/*
 * Both functions open the file, make one ioctl call on it and close it again, and report a failure
 * of either step as false.
 */
#include "inode_flags.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tessamere::test {

namespace {

bool FlagsCall(const std::string &path, unsigned long request, int &flags) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool done = fd >= 0 && ioctl(fd, request, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
}

} // namespace

bool ReadInodeFlags(const std::string &path, int &flags) {
    return FlagsCall(path, FS_IOC_GETFLAGS, flags);
}

bool WriteInodeFlags(const std::string &path, int flags) {
    int now = 0;
    // A file system can accept the call and still drop some flags, so they are read back and must
    // match exactly.
    return FlagsCall(path, FS_IOC_SETFLAGS, flags) && ReadInodeFlags(path, now) && now == flags;
}

} // namespace tessamere::test
