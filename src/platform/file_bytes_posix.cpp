/*
 * Reads, copies, shifts and flushes file content through descriptors, reporting success as a bool.
 * WriteChanged builds a new content from an old file: CopyRange for the head, the maker's bytes,
 * then CopyRange for the tail, all landing at the output's running position, so the order of the
 * calls is the order of the bytes. MoveBytes instead shifts a range inside one file, reading at
 * explicit offsets and seeking before it writes.
 */
#include "file_bytes_posix.h"
#include "os_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessamere {

namespace {

// Bytes go through memory in blocks of this size where the kernel cannot copy
// them, or where they move within one file.
constexpr std::size_t kBlockSize = 1 << 14;

// Errors that say only that these two files cannot be copied between in the
// kernel (or that a sandbox refuses the call); the bytes then go through
// memory.
bool NoDirectCopy(int error) {
    return error == EXDEV || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL ||
           error == EPERM;
}

} // namespace

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t put =
            Retried(gOsCalls.write, fd, static_cast<const void *>(content.data()), content.size());
        // A write that takes nothing counts as a failure, or the loop would never end.
        if (put <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool WriteAll(int fd, ContentMaker &content) {
    return MakeInto(content, [fd](std::string_view bytes) { return WriteAll(fd, bytes); });
}

bool Sync(int fd) {
    return Retried(gOsCalls.fsync, fd) == 0;
}

bool SyncFolder(int folder, int beside) {
    return Sync(folder) || (errno == EBADF && Retried(gOsCalls.syncfs, beside) == 0);
}

bool Seek(int fd, std::uint64_t offset) {
    return Retried(gOsCalls.lseek, fd, static_cast<off_t>(offset), SEEK_SET) ==
           static_cast<off_t>(offset);
}

bool ReadWhole(int fd, std::uint64_t offset, char *out, std::size_t size) {
    while (size > 0) {
        const ssize_t got =
            Retried(gOsCalls.pread, fd, static_cast<void *>(out), size, static_cast<off_t>(offset));
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool CopyRange(int in, std::uint64_t from, std::uint64_t to, int out, std::uint64_t size) {
    char block[kBlockSize];
    bool direct = true; // false where the kernel cannot copy: through `block`
    off_t at = static_cast<off_t>(from);
    while (static_cast<std::uint64_t>(at) < to) {
        // With `size` 100 and `at` 0 this asks for 101 bytes; a file that has grown past `size` is
        // copied on until a call gives 0.
        const std::uint64_t left = to == kToTheEnd && static_cast<std::uint64_t>(at) <= size
                                       ? size + 1 - static_cast<std::uint64_t>(at)
                                       : to - static_cast<std::uint64_t>(at);
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, std::uint64_t{1} << 30));
        ssize_t got;
        if (direct) {
            // The kernel advances `at` and the position of `out` itself; a refused call moves
            // neither, so the fallback goes on from the same byte.
            got = Retried(gOsCalls.copy_file_range, in, &at, out, static_cast<off_t *>(nullptr),
                          want, 0u);
            if (got < 0 && NoDirectCopy(errno)) {
                direct = false;
                continue;
            }
        } else {
            want = std::min(want, sizeof block);
            got = Retried(gOsCalls.pread, in, static_cast<void *>(block), want, at);
            if (got > 0 && !WriteAll(out, {block, static_cast<std::size_t>(got)})) return false;
            if (got > 0) at += got;
        }
        if (got < 0) return false;
        if (got == 0) return to == kToTheEnd;
        // Getting 100 of the 101 bytes asked for shows the end at the expected size, which saves a
        // last call that would give 0.
        if (to == kToTheEnd && static_cast<std::uint64_t>(at) == size &&
            static_cast<std::size_t>(got) < want)
            return true;
    }
    return true;
}

bool WriteChanged(int in, std::uint64_t size, const Splice &change, ContentMaker &between,
                  int out) {
    return CopyRange(in, 0, change.from, out, size) && WriteAll(out, between) &&
           (change.to >= size || CopyRange(in, change.to, kToTheEnd, out, size));
}

bool MoveBytes(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t length,
               std::uint64_t &moved) {
    char block[kBlockSize];
    const bool backward = to > from;
    for (moved = 0; moved < length;) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(length - moved, kBlockSize));
        // Toward the end, 40000 bytes go as pieces at 23616, 7232 and 0, the last one 7232 bytes
        // long.
        const std::uint64_t at = backward ? length - moved - piece : moved;
        if (!ReadWhole(fd, from + at, block, piece)) return false;
        if (!Seek(fd, to + at) || !WriteAll(fd, {block, piece})) {
            // Where the ranges overlap, the failed write may have overwritten part of this piece's
            // own source; `block` still holds those bytes, so they are written back and `moved`
            // leaves the piece out.
            if (!Seek(fd, from + at) || !WriteAll(fd, {block, piece})) moved = kTorn;
            return false;
        }
        moved += piece;
    }
    return true;
}

} // namespace tessamere
