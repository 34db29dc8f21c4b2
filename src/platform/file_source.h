// A settings file opened for reading.
#pragma once

#include "native_handle.h"

#include <cstddef>
#include <cstdint>

namespace tessamere {

// Only regular files are opened, and opening never blocks (a FIFO or a device
// is refused at once).
class FileSource {
public:
    FileSource() = default;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    ~FileSource();

    bool Open(const char *path);
    // The file's size when opened; a hint for buffer sizes only.
    std::uint64_t SizeHint() const { return size_; }
    // Reads up to `size` bytes; 0 at the end of the file or on a failure.
    std::size_t Read(char *out, std::size_t size);
    // Repositions to the start of the file; a failure is ignored.
    void Rewind();

private:
    NativeHandle handle_ = kNoHandle;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0; // bytes read since the open or the last rewind
    bool ended_ = false;       // a read came up short at or past size_
};

} // namespace tessamere
