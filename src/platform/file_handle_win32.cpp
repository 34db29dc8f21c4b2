#include "file_handle_win32.h"

#include <algorithm>

namespace tessamere {

HANDLE OpenRegularFile(const char *path, DWORD access, DWORD disposition, DWORD attributes,
                       BY_HANDLE_FILE_INFORMATION &info) {
    HANDLE file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, disposition, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // A read-only file is refused for writing even where the system would let
    // its user write it (Wine run by root).
    const DWORD refused =
        FILE_ATTRIBUTE_DIRECTORY | ((access & GENERIC_WRITE) ? FILE_ATTRIBUTE_READONLY : 0);
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & refused) != 0) {
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

bool WriteWhole(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        DWORD put = 0;
        if (!WriteFile(file, content.data(), chunk, &put, nullptr) || put == 0) return false;
        content.remove_prefix(put);
    }
    return true;
}

} // namespace tessamere
