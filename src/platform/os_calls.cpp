#include "os_calls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tessamere {

namespace {
int SystemOpen(const char *path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
} // namespace

OsCalls gOsCalls = {SystemOpen, ::read, ::write, ::fsync, ::rename, ::close, ::pwritev2};

int OpenFile(const char *path, int flags, mode_t mode) {
    int fd;
    do {
        fd = gOsCalls.open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    // A host with a standard stream closed would hand us its number; move off it
    // so that nothing written to that stream can land in the settings file.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int saved = errno;
    gOsCalls.close(fd);
    errno = saved;
    return moved;
}

int KeepRegularFile(int fd, struct stat &info) {
    if (fd < 0) return -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
    CloseFile(fd);
    return -1;
}

ssize_t ReadSome(int fd, void *buffer, size_t size) {
    ssize_t got;
    do {
        got = gOsCalls.read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool WriteAll(int fd, const void *buffer, size_t size) {
    const char *at = static_cast<const char *>(buffer);
    while (size > 0) {
        ssize_t put = gOsCalls.write(fd, at, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        at += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool SyncFile(int fd) {
    int result;
    do {
        result = gOsCalls.fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool RenameFile(const char *from, const char *to) {
    int result;
    do {
        result = gOsCalls.rename(from, to);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool CloseFile(int fd) {
    // After EINTR the descriptor is gone on Linux; do not close it twice.
    return gOsCalls.close(fd) == 0 || errno == EINTR;
}

} // namespace tessamere
