// The locked file's content on Windows, read whole, at an offset or into
// another file, and a change applied to it: in memory, as the system's
// profile-string writer needs the whole content there anyway.
#include "file_handle_win32.h"
#include "file_replacement.h"

#include <algorithm>

namespace tessamere {

std::int64_t FileReplacement::ReadAt(std::uint64_t offset, char *out, std::size_t size) {
    if (created_ || offset > place_.size) return 0;
    // Up to one byte past the size at the lock, which tells growth.
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, place_.size + 1 - offset));
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(NO_ERROR);
    if (gWin32.SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFFu), &high,
                              FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return -1;
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!gWin32.ReadFile(handle_, out, want, &got, nullptr) || offset + got > place_.size)
        return -1;
    return got;
}

bool FileReplacement::ReadContent(std::string &content) {
    content.clear();
    if (created_) return true;
    if (place_.size >= content.max_size()) return false;
    content.resize(static_cast<std::size_t>(place_.size));
    for (std::size_t at = 0; at < content.size();) {
        const std::int64_t got = ReadAt(at, content.data() + at, content.size() - at);
        if (got <= 0) return false;
        at += static_cast<std::size_t>(got);
    }
    // One byte more tells whether it grew since.
    char more;
    return ReadAt(place_.size, &more, 1) == 0;
}

bool FileReplacement::CopyTo(NativeHandle out) {
    char block[1 << 14];
    for (std::uint64_t at = 0;;) {
        const std::int64_t got = ReadAt(at, block, sizeof block);
        if (got <= 0) return got == 0;
        if (!WriteWhole(out, {block, static_cast<std::size_t>(got)})) return false;
        at += static_cast<std::uint64_t>(got);
    }
}

FileReplacement::Committed FileReplacement::Commit(const Splice &change) {
    std::string old;
    if (!ReadContent(old)) {
        Abandon();
        return Committed::Failed;
    }
    const Splice within = Within(change, old.size());
    const std::size_t from = static_cast<std::size_t>(within.from);
    const std::size_t to = static_cast<std::size_t>(within.to);
    std::string content;
    content.reserve(from + change.between.size() + (old.size() - to));
    content.append(old, 0, from).append(change.between).append(old, to);
    return Commit(content);
}

} // namespace tessamere
