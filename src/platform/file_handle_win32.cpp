#include "file_handle_win32.h"

#include "temporary_name.h"

#include <algorithm>

namespace tessamere {

HANDLE OpenRegularFile(const char *path, DWORD access, DWORD disposition, DWORD attributes,
                       BY_HANDLE_FILE_INFORMATION &info, DWORD share) {
    HANDLE file =
        gWin32.CreateFileA(path, access, share, nullptr, disposition, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // A read-only file is refused for writing even where the system would let
    // its user write it (Wine run by root).
    const DWORD refused =
        FILE_ATTRIBUTE_DIRECTORY | ((access & GENERIC_WRITE) ? FILE_ATTRIBUTE_READONLY : 0);
    if (gWin32.GetFileType(file) != FILE_TYPE_DISK ||
        !gWin32.GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & refused) != 0) {
        // A file this open made is not left behind.
        if (disposition == CREATE_NEW)
            Discard(file);
        else
            gWin32.CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

bool WriteWhole(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        DWORD put = 0;
        if (!gWin32.WriteFile(file, content.data(), chunk, &put, nullptr) || put == 0) return false;
        content.remove_prefix(put);
    }
    return true;
}

bool ReadWhole(HANDLE file, std::string &content) {
    char block[8192];
    for (;;) {
        DWORD got = 0;
        if (!gWin32.ReadFile(file, block, sizeof block, &got, nullptr)) return false;
        if (got == 0) return true;
        content.append(block, got);
    }
}

bool IsVerbatim(std::string_view path) {
    return path.starts_with("\\\\?\\") || path.starts_with("\\??\\");
}

bool FullPath(const char *path, std::string &full) {
    if (IsVerbatim(path)) {
        full = path;
        return true;
    }
    full.assign(MAX_PATH, '\0');
    for (;;) {
        DWORD length =
            gWin32.GetFullPathNameA(path, static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return false;
        if (length < full.size()) {
            full.resize(length);
            return true;
        }
        full.assign(length, '\0');
    }
}

HANDLE CreateTemporary(const std::string &target, DWORD share, DWORD attributes, std::string &name,
                       bool backup) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // In a path taken as it is, only a backslash ends a folder's name.
        name = TemporaryName(target, IsVerbatim(target) ? "\\" : "\\/:",
                             static_cast<unsigned long>(gWin32.GetCurrentProcessId()),
                             static_cast<unsigned long>(gWin32.GetTickCount()));
        if (backup) name.insert(name.size() - 3, "old.");
        // A name the system cannot take whole would be made, then neither
        // renamed nor removed.
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        BY_HANDLE_FILE_INFORMATION info;
        HANDLE file = OpenRegularFile(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                      CREATE_NEW, attributes, info, share);
        if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return nullptr;
}

namespace {

// Takes a field of `digits` (the characters it may hold) ended by a dot
// from the front of `text`, giving its value in the base `base`.
bool TakeField(std::string_view &text, int base, unsigned long &value) {
    const std::string_view digits = base == 16 ? "0123456789abcdef" : "0123456789";
    std::size_t length = 0;
    value = 0;
    for (; length < text.size() && length < 16; ++length) {
        const std::size_t digit = digits.find(text[length]);
        if (digit == std::string_view::npos) break;
        value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    }
    if (length == 0 || length == text.size() || text[length] != '.') return false;
    text.remove_prefix(length + 1);
    return true;
}

} // namespace

Leftover LeftoverOf(std::string_view entry, std::string_view name, unsigned long &process) {
    // Matched as the file system matches names: letters in any case.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
    std::string folded(entry);
    for (char &c : folded)
        c = lower(c);
    std::string prefix = ".";
    prefix.append(name).push_back('.');
    for (char &c : prefix)
        c = lower(c);
    std::string_view rest = folded;
    if (!rest.starts_with(prefix)) return Leftover::None;
    rest.remove_prefix(prefix.size());
    unsigned long count, tick;
    if (!TakeField(rest, 16, process) || !TakeField(rest, 10, count) || !TakeField(rest, 16, tick))
        return Leftover::None;
    if (rest == "tmp") return Leftover::Temporary;
    return rest == "old.tmp" ? Leftover::Backup : Leftover::None;
}

bool MarkForDeletion(HANDLE file, bool mark) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = mark;
    return gWin32.SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                             sizeof disposition);
}

void Discard(HANDLE &file) {
    if (!file) return;
    MarkForDeletion(file, true);
    gWin32.CloseHandle(file);
    file = nullptr;
}

} // namespace tessamere
