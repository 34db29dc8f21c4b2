// Every operating-system call of the library's POSIX side, reached through one
// table of named entries, so that a test can swap any one of them (to fail it,
// or to act between two steps of a writer) and put it back.
#pragma once

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

namespace tessamere {

// name, result, parameters
#define TESSAMERE_OS_CALLS(X)                                                                      \
    X(openat, int, (int folder, const char *path, int flags, mode_t mode))                         \
    X(close, int, (int fd))                                                                        \
    X(read, ssize_t, (int fd, void *buffer, size_t size))                                          \
    X(pread, ssize_t, (int fd, void *buffer, size_t size, off_t offset))                           \
    X(copy_file_range, ssize_t,                                                                    \
      (int in, off_t *inOffset, int out, off_t *outOffset, size_t size, unsigned flags))           \
    X(write, ssize_t, (int fd, const void *buffer, size_t size))                                   \
    X(pwritev2, ssize_t, (int fd, const iovec *pieces, int count, off_t offset, int flags))        \
    X(lseek, off_t, (int fd, off_t offset, int whence))                                            \
    X(fsync, int, (int fd))                                                                        \
    X(syncfs, int, (int fd))                                                                       \
    X(fstat, int, (int fd, struct stat *info))                                                     \
    X(fstatat, int, (int folder, const char *path, struct stat *info, int flags))                  \
    X(readlinkat, ssize_t, (int folder, const char *path, char *buffer, size_t size))              \
    X(getdents64, ssize_t, (int folder, void *buffer, size_t size))                                \
    X(fcntl, int, (int fd, int command, int argument))                                             \
    X(flock, int, (int fd, int operation))                                                         \
    X(ftruncate, int, (int fd, off_t size))                                                        \
    X(fallocate, int, (int fd, int mode, off_t offset, off_t size))                                \
    X(fchmod, int, (int fd, mode_t mode))                                                          \
    X(fchown, int, (int fd, uid_t user, gid_t group))                                              \
    X(geteuid, uid_t, ())                                                                          \
    X(ioctl, int, (int fd, unsigned long request, void *argument))                                 \
    X(flistxattr, ssize_t, (int fd, char *names, size_t size))                                     \
    X(fgetxattr, ssize_t, (int fd, const char *name, void *value, size_t size))                    \
    X(fsetxattr, int, (int fd, const char *name, const void *value, size_t size, int flags))       \
    X(fremovexattr, int, (int fd, const char *name))                                               \
    X(linkat, int, (int from, const char *fromPath, int to, const char *toPath, int flags))        \
    X(renameat, int, (int from, const char *fromPath, int to, const char *toPath))                 \
    X(renameat2, int,                                                                              \
      (int from, const char *fromPath, int to, const char *toPath, unsigned flags))                \
    X(unlinkat, int, (int folder, const char *path, int flags))                                    \
    X(getrandom, ssize_t, (void *buffer, size_t size, unsigned flags))                             \
    X(clock_gettime, int, (clockid_t clock, struct timespec * now))                                \
    X(clock_nanosleep, int, (clockid_t clock, int flags, const struct timespec *until))            \
    X(getrlimit, int, (int resource, struct rlimit *limit))                                        \
    X(pthread_sigmask, int, (int how, const sigset_t *set, sigset_t *old))                         \
    X(sigtimedwait, int, (const sigset_t *set, siginfo_t *info, const struct timespec *wait))      \
    X(pthread_setcancelstate, int, (int state, int *old))

#define TESSAMERE_OS_CALL_MEMBER(name, result, parameters) result(*name) parameters;
struct OsCalls {
    TESSAMERE_OS_CALLS(TESSAMERE_OS_CALL_MEMBER)
};
#undef TESSAMERE_OS_CALL_MEMBER

// The system's own calls.
extern const OsCalls kSystemOsCalls;

// The table in use; tests may swap entries and must put them back.
extern OsCalls gOsCalls;

// Calls `call` again while it fails with EINTR.
template <typename Call, typename... Arguments> auto Retried(Call call, Arguments... arguments) {
    for (;;) {
        auto result = call(arguments...);
        if (result != -1 || errno != EINTR) return result;
    }
}

// Opens `path` relative to `folder`, retrying on EINTR, with close-on-exec, and
// never at a standard stream's number (0 to 2), not even for an instant when
// the open may write: text a host writes to a closed fd 1 must not land in a
// settings file. Returns -1 with errno set on failure.
int OpenAt(int folder, const char *path, int flags, mode_t mode = 0);

// Closes `fd` through the table; false when the close reports an error.
bool CloseFile(int fd);

} // namespace tessamere
