#include "os_calls.h"
#include "platform.h"
#include "temporary_name.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere {

namespace {

// The file a rename must replace: the final target of `path` when it is a
// symlink, so that the link itself survives.
std::string ResolveTarget(const char *path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path, nullptr), &std::free);
    return real ? std::string(real.get()) : std::string(path);
}

std::string DirectoryOf(const std::string &path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates a new, empty temporary file beside `target`. Returns its descriptor
// and name, or -1 with errno set.
int CreateTemporary(const std::string &target, mode_t mode, std::string &name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(target, "/", static_cast<unsigned long>(getpid()),
                             static_cast<unsigned long>(std::time(nullptr)));
        int fd = OpenFile(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// True when `path` still names the open file `fd`.
bool NamesFile(const char *path, int fd) {
    struct stat named, open;
    return stat(path, &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

void SyncDirectory(const std::string &target) {
    int fd = OpenFile(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return;
    SyncFile(fd);
    CloseFile(fd);
}

} // namespace

FileReplacement::~FileReplacement() {
    Abandon();
}

void FileReplacement::Abandon() {
    // Removed before the close, while a lock on it is still held.
    if (fd_ >= 0 && created_) unlink(path_);
    Close();
}

void FileReplacement::Close() {
    if (fd_ >= 0) CloseFile(fd_);
    fd_ = -1;
}

bool FileReplacement::Open(const char *path, bool readBack) {
    path_ = path;
    created_ = false;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a reader.
    const int access = (readBack ? O_RDWR : O_WRONLY) | O_NONBLOCK;
    // Another writer may create the file between the two opens; then open
    // theirs. A dangling symlink fails both ways for good, hence the bound.
    int fd = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        fd = OpenFile(path, access, 0);
        if (fd >= 0 || errno != ENOENT) break;
        fd = OpenFile(path, access | O_CREAT | O_EXCL, 0666);
        created_ = fd >= 0;
        if (fd >= 0 || errno != EEXIST) break;
    }
    struct stat info;
    fd_ = KeepRegularFile(fd, info);
    return fd_ >= 0;
}

bool FileReplacement::OpenLocked(const char *path) {
    for (;;) {
        if (!Open(path, true)) return false;
        int locked;
        do {
            locked = flock(fd_, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            Abandon();
            return false;
        }
        if (NamesFile(path, fd_)) return true;
        // Replaced or removed by another writer: not ours to remove any more.
        created_ = false;
        Close();
    }
}

bool FileReplacement::ReadContent(std::string &content) {
    struct stat info;
    if (fstat(fd_, &info) != 0 || lseek(fd_, 0, SEEK_SET) != 0) return false;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char block[8192];
    for (;;) {
        ssize_t got = ReadSome(fd_, block, sizeof block);
        if (got < 0) return false;
        if (got == 0) return true;
        content.append(block, static_cast<std::size_t>(got));
    }
}

bool FileReplacement::Commit(std::string_view content) {
    struct stat info;
    if (fstat(fd_, &info) != 0) return false;
    std::string target = ResolveTarget(path_);
    std::string temporary;
    int out = CreateTemporary(target, 0600, temporary);
    if (out < 0) {
        if (errno == EACCES || errno == EPERM) return CommitInPlace(content);
        Abandon();
        return false;
    }
    // The new file takes the old one's permission bits and, where allowed, owner.
    fchmod(out, info.st_mode & 07777);
    if (info.st_uid != geteuid() || info.st_gid != getegid()) {
        if (fchown(out, info.st_uid, info.st_gid) != 0) {
            // Not ours to give away; the file stays the writer's.
        }
    }
    bool ok = WriteAll(out, content.data(), content.size()) && SyncFile(out);
    ok = CloseFile(out) && ok;
    ok = ok && RenameFile(temporary.c_str(), target.c_str());
    if (!ok) {
        unlink(temporary.c_str());
        Abandon();
        return false;
    }
    SyncDirectory(target);
    Close();
    return true;
}

bool FileReplacement::CommitInPlace(std::string_view content) {
    // Write first and cut the tail after, so a failure loses no more than needed.
    bool ok = lseek(fd_, 0, SEEK_SET) == 0 && WriteAll(fd_, content.data(), content.size()) &&
              ftruncate(fd_, static_cast<off_t>(content.size())) == 0 && SyncFile(fd_);
    int fd = fd_;
    fd_ = -1;
    return CloseFile(fd) && ok;
}

} // namespace tessamere
