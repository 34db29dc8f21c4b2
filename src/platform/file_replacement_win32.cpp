#include "file_handle_win32.h"
#include "file_lock_win32.h"
#include "file_replacement.h"

#include <cstring>
#include <string>

namespace tessamere {

namespace {

// The attributes a replacement carries over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The file a rename must replace: the final target of the open file when it is
// reached through a link, so that the link itself survives. The lookup is made
// at run time, as systems before Vista lack it; there the path is taken as is.
std::string ResolveTarget(HANDLE file, const char *path) {
    using FinalPathFn = DWORD(WINAPI *)(HANDLE, LPSTR, DWORD, DWORD);
    static const FARPROC found =
        gWin32.GetProcAddress(gWin32.GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA");
    if (!found) return path;
    FinalPathFn finalPath;
    static_assert(sizeof finalPath == sizeof found);
    std::memcpy(&finalPath, &found, sizeof finalPath);
    char final[MAX_PATH];
    DWORD length = finalPath(file, final, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length > 0 && length < MAX_PATH ? std::string(final, length) : std::string(path);
}

// Closes `handle` when open and marks it closed.
void Close(HANDLE &handle) {
    if (handle) gWin32.CloseHandle(handle);
    handle = nullptr;
}

} // namespace

FileReplacement::~FileReplacement() {
    Abandon();
    ReleaseWriterLock(place_.lock);
}

void FileReplacement::Abandon() {
    Close(handle_);
    if (created_) gWin32.DeleteFileA(place_.path.c_str());
    created_ = false;
}

FileReplacement::Opened FileReplacement::Open(const char *path) {
    Abandon();
    // One absolute path for the lock, the open and the commit alike; the lock
    // is held to the object's end.
    if (!place_.lock) {
        if (!FullPath(path, place_.path)) return Opened::Refused;
        place_.lock = TakeWriterLock(place_.path);
        if (!place_.lock) return Opened::Busy;
    }
    path = place_.path.c_str();
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    // Another writer may create the file between the two opens; then open theirs.
    BY_HANDLE_FILE_INFORMATION info;
    for (int attempt = 0; attempt < 8 && !handle_; ++attempt) {
        handle_ = OpenRegularFile(path, access, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, info);
        if (handle_ || GetLastError() != ERROR_FILE_NOT_FOUND) break;
        handle_ = OpenRegularFile(path, access, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, info);
        created_ = handle_ != nullptr;
        if (!handle_ && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return handle_ ? Opened::Yes : Opened::Refused;
}

bool FileReplacement::ReadContent(std::string &content) {
    return gWin32.SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == 0 &&
           ReadWhole(handle_, content);
}

FileReplacement::Committed FileReplacement::Commit(std::string_view content) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!gWin32.GetFileInformationByHandle(handle_, &info)) return Committed::Failed;
    std::string target = ResolveTarget(handle_, place_.path.c_str());
    DWORD attributes = info.dwFileAttributes & kKeptAttributes;
    std::string temporary;
    HANDLE out =
        CreateTemporary(target, attributes ? attributes : FILE_ATTRIBUTE_NORMAL, temporary);
    if (!out) {
        // No temporary file can be made beside it: rewritten in place.
        const DWORD why = GetLastError();
        if (why == ERROR_ACCESS_DENIED || why == ERROR_FILENAME_EXCED_RANGE)
            return CommitInPlace(content);
        Abandon();
        return Committed::Failed;
    }
    bool ok = WriteWhole(out, content) && gWin32.FlushFileBuffers(out);
    ok = gWin32.CloseHandle(out) && ok;
    // The target is let go first: a file that is open cannot be replaced.
    Close(handle_);
    bool moved = ok && gWin32.MoveFileExA(temporary.c_str(), target.c_str(),
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (moved) {
        created_ = false;
        return Committed::Yes;
    }
    const DWORD why = GetLastError();
    gWin32.DeleteFileA(temporary.c_str());
    // Another opener holds the file, so it can only be rewritten in place.
    if (ok && (why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION)) {
        BY_HANDLE_FILE_INFORMATION again;
        handle_ = OpenRegularFile(target.c_str(), GENERIC_WRITE, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, again);
        if (handle_) return CommitInPlace(content);
    }
    Abandon();
    return Committed::Failed;
}

FileReplacement::Committed FileReplacement::CommitInPlace(std::string_view content) {
    // The file is kept whatever comes of the rewrite.
    created_ = false;
    // Write first and cut the tail after, so a failure loses no more than needed.
    bool ok = gWin32.SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == 0 &&
              WriteWhole(handle_, content) && gWin32.SetEndOfFile(handle_) &&
              gWin32.FlushFileBuffers(handle_);
    HANDLE file = handle_;
    handle_ = nullptr;
    return gWin32.CloseHandle(file) && ok ? Committed::Yes : Committed::Failed;
}

} // namespace tessamere
