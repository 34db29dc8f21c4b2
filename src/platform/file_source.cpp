#include "os_calls.h"
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessamere {

FileSource::~FileSource() {
    if (fd_ >= 0) CloseFile(fd_);
}

bool FileSource::Open(const char *path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    struct stat info;
    fd_ = KeepRegularFile(OpenFile(path, O_RDONLY | O_NONBLOCK, 0), info);
    if (fd_ < 0) return false;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
}

std::size_t FileSource::Read(char *out, std::size_t size) {
    if (ended_) return 0;
    ssize_t got = ReadSome(fd_, out, size);
    if (got <= 0) return 0;
    std::size_t count = static_cast<std::size_t>(got);
    offset_ += count;
    // A short read once the size seen at the open is reached is the end of the
    // file; this spares the read that would only report it.
    ended_ = count < size && offset_ >= size_;
    return count;
}

void FileSource::Rewind() {
    lseek(fd_, 0, SEEK_SET);
    offset_ = 0;
    ended_ = false;
}

} // namespace tessamere
