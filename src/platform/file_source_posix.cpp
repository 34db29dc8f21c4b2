#include "file_source.h"
#include "os_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere {

FileSource::~FileSource() {
    if (handle_ >= 0) CloseFile(handle_);
}

bool FileSource::Open(const char *path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    int fd = OpenAt(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    if (Retried(gOsCalls.fstat, fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        CloseFile(fd);
        return false;
    }
    handle_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
}

std::size_t FileSource::Read(char *out, std::size_t size) {
    if (ended_) return 0;
    ssize_t got = Retried(gOsCalls.read, handle_, static_cast<void *>(out), size);
    if (got <= 0) return 0;
    std::size_t count = static_cast<std::size_t>(got);
    offset_ += count;
    // A short read once the size seen at the open is reached is the end of the
    // file; this spares the read that would only report it.
    ended_ = count < size && offset_ >= size_;
    return count;
}

void FileSource::Rewind() {
    Retried(gOsCalls.lseek, handle_, off_t{0}, SEEK_SET);
    offset_ = 0;
    ended_ = false;
}

} // namespace tessamere
