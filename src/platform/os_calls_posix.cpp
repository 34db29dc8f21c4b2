#include "os_calls.h"

#include <cstdarg>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The variadic calls, with their arguments fixed, and clock_nanosleep, which
// gives its error as its result, made to set errno as the other calls do. The
// table names them as ::openat, ::fcntl, ::ioctl and ::clock_nanosleep.
int SystemOpenat(int folder, const char *path, int flags, mode_t mode) {
    return ::openat(folder, path, flags, mode);
}
int SystemFcntl(int fd, int command, int argument) {
    return ::fcntl(fd, command, argument);
}
int SystemIoctl(int fd, unsigned long request, void *argument) {
    return ::ioctl(fd, request, argument);
}
int SystemClockNanosleep(clockid_t clock, int flags, const timespec *until) {
    const int error = ::clock_nanosleep(clock, flags, until, nullptr);
    if (error == 0) return 0;
    errno = error;
    return -1;
}

} // namespace

namespace tessamere {

#define TESSAMERE_OS_CALL_DEFAULT(name, result, parameters) ::name,
#define openat SystemOpenat
#define fcntl SystemFcntl
#define ioctl SystemIoctl
#define clock_nanosleep SystemClockNanosleep
const OsCalls kSystemOsCalls = {TESSAMERE_OS_CALLS(TESSAMERE_OS_CALL_DEFAULT)};
#undef openat
#undef fcntl
#undef ioctl
#undef clock_nanosleep
#undef TESSAMERE_OS_CALL_DEFAULT

OsCalls gOsCalls = kSystemOsCalls;

int OpenAt(int folder, const char *path, int flags, mode_t mode) {
    flags |= O_CLOEXEC;
    if ((flags & O_ACCMODE) == O_RDONLY) {
        // A read-only descriptor at 0 to 2 takes nothing a host writes there;
        // it is moved up all the same, to leave the host its numbers.
        int fd = Retried(gOsCalls.openat, folder, path, flags, mode);
        if (fd < 0 || fd > STDERR_FILENO) return fd;
        int moved = gOsCalls.fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        int saved = errno;
        CloseFile(fd);
        errno = saved;
        return moved;
    }
    // A writable descriptor must never sit at 0 to 2: the free ones among them
    // are filled with inert descriptors (O_PATH: no read, no write) for the
    // instant of the open.
    int held[STDERR_FILENO + 1];
    int count = 0;
    int fd = -1;
    for (;;) {
        int inert = Retried(gOsCalls.openat, AT_FDCWD, "/", O_PATH | O_CLOEXEC, mode_t{0});
        if (inert > STDERR_FILENO) {
            CloseFile(inert);
            fd = Retried(gOsCalls.openat, folder, path, flags, mode);
            break;
        }
        if (inert < 0) break;
        held[count++] = inert;
    }
    int saved = errno;
    while (count > 0)
        CloseFile(held[--count]);
    errno = saved;
    return fd;
}

bool CloseFile(int fd) {
    // After EINTR the descriptor is gone on Linux; do not close it twice.
    return gOsCalls.close(fd) == 0 || errno == EINTR;
}

} // namespace tessamere
