// File access, as the rest of the library sees it.
#pragma once

#include "../format/byte_source.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessamere {

// A settings file opened for reading. Only regular files are opened, and
// opening never blocks (a FIFO or a device is refused at once).
class FileSource final : public ByteSource {
public:
    FileSource() = default;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    ~FileSource();

    bool Open(const char *path);
    // The file's size when opened; a hint for buffer sizes only.
    std::uint64_t SizeHint() const { return size_; }
    // Reads up to `size` bytes; 0 at the end of the file or on a failure.
    std::size_t Read(char *out, std::size_t size) override;
    // Repositions to the start of the file; a failure is ignored.
    void Rewind() override;

private:
#if defined(_WIN32)
    void *handle_ = nullptr; // a HANDLE
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0; // bytes read since the open or the last rewind
    bool ended_ = false;       // a read came up short at or past size_
};

// Replaces a settings file's whole content so that a crash or a failure at
// any point leaves the old content or the new, never a mix: the new text goes
// to a temporary file beside the original (same permission bits), is flushed
// to disk and renamed over it. A symlink stays a symlink; its target changes.
// Where no temporary file can be made beside it (or, on Windows, another
// opener holds the file, which keeps it from being replaced), the file is
// rewritten in place.
class FileReplacement {
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;
    ~FileReplacement();

    // Opens the file for writing (and reading when `readBack`), creating it
    // empty when missing. Fails for a file that may not be written and for
    // anything but a regular file; never blocks. On Windows it first takes
    // the file's writer lock, waiting a bounded time, held to the object's end.
    bool Open(const char *path, bool readBack);
    // Opens for reading and writing as Open does, and holds the file's writer
    // lock, which other processes honour, until the commit or the object's end.
    // When another writer replaced the file while the lock was awaited, the
    // lock sits on the old file, so the open is repeated on the new one.
    bool OpenLocked(const char *path);
    // The open file's whole content, read from its start.
    bool ReadContent(std::string &content);
    // Stores `content` as the file's whole content. On failure the file keeps
    // its old content (a file that Open created is removed again).
    bool Commit(std::string_view content);

private:
    bool CommitInPlace(std::string_view content);
    // Leaves the file unchanged: closes it, removing it when Open created it.
    void Abandon();
    void Close();

#if defined(_WIN32)
    void *handle_ = nullptr; // a HANDLE
    void *lock_ = nullptr;   // the writer lock's HANDLE
    std::string full_;       // the path made absolute
#else
    int fd_ = -1;
#endif
    bool created_ = false;
    const char *path_ = nullptr;
};

} // namespace tessamere
