/*
 * Reads a regular file front to back through one handle, which Open stores, Read advances and the
 * destructor closes.
 */
#include "file_handle_win32.h"
#include "platform.h"

#include <algorithm>

namespace tessamere {

FileSource::~FileSource() {
    if (handle_) gWin32.CloseHandle(handle_);
}

bool FileSource::Open(const char *path) {
    BY_HANDLE_FILE_INFORMATION info;
    HANDLE file = OpenRegularFile(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, info);
    if (!file) return false;
    handle_ = file;
    size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

std::size_t FileSource::Read(char *out, std::size_t size) {
    // ReadFile counts in a DWORD, so a larger request is cut to 1 GiB and the caller gets a short
    // read.
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD got = 0;
    return gWin32.ReadFile(handle_, out, want, &got, nullptr) ? got : 0;
}

void FileSource::Rewind() {
    gWin32.SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
}

} // namespace tessamere
