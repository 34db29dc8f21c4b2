// The operating-system calls behind file access, reached through one table so
// that a test can make any one of them fail.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

namespace tessamere {

struct OsCalls {
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void *buffer, size_t size);
    ssize_t (*write)(int fd, const void *buffer, size_t size);
    int (*fsync)(int fd);
    int (*rename)(const char *from, const char *to);
    int (*close)(int fd);
    ssize_t (*pwritev2)(int fd, const iovec *pieces, int count, off_t offset, int flags);
};

// The table in use; tests may swap entries and must put them back.
extern OsCalls gOsCalls;

// Opens `path` through the table, retrying on EINTR, with close-on-exec set,
// and never returns a standard stream descriptor (0 to 2): a settings file
// must not become standard output. Returns -1 with errno set on failure.
int OpenFile(const char *path, int flags, mode_t mode);

// Keeps `fd` (from OpenFile) when it names a regular file and returns it,
// with its status in `info`; otherwise closes it and returns -1. Settings
// files are regular files: a FIFO, a device or a folder is refused.
int KeepRegularFile(int fd, struct stat &info);

// Reads up to `size` bytes, retrying on EINTR. Returns -1 on failure.
ssize_t ReadSome(int fd, void *buffer, size_t size);

// Writes all `size` bytes, retrying on EINTR and short writes.
bool WriteAll(int fd, const void *buffer, size_t size);

// Flushes `fd` to disk, retrying on EINTR; false on failure.
bool SyncFile(int fd);

// Renames `from` over `to`, retrying on EINTR; false on failure.
bool RenameFile(const char *from, const char *to);

// Closes `fd` through the table; false when the close reports an error.
bool CloseFile(int fd);

} // namespace tessamere
