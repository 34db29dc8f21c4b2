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
    ssize_t got = ReadSome(fd_, out, size);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void FileSource::Rewind() {
    lseek(fd_, 0, SEEK_SET);
}

} // namespace tessamere
