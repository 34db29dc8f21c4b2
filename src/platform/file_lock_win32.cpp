#include "file_lock_win32.h"

#include <cstdint>
#include <cstdio>

namespace tessamere {

namespace {

// The path as one spelling: the long form of each name where the file exists,
// letters in upper case.
std::string Normalised(const std::string &full) {
    std::string path(full.size() + MAX_PATH, '\0');
    DWORD length =
        gWin32.GetLongPathNameA(full.c_str(), path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        path = full;
    else
        path.resize(length);
    std::string upper(path.size(), '\0');
    int mapped = path.empty() ? 0
                              : gWin32.LCMapStringA(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.data(),
                                                    static_cast<int>(path.size()), upper.data(),
                                                    static_cast<int>(upper.size()));
    if (mapped != static_cast<int>(path.size())) {
        for (char &c : path)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
        return path;
    }
    return upper;
}

// Takes the mutex of that name, waiting at most `waitMs` milliseconds.
HANDLE TakeNamed(const char *name, DWORD waitMs) {
    HANDLE lock = gWin32.CreateMutexA(nullptr, FALSE, name);
    if (!lock) return nullptr;
    // An abandoned mutex is ours: its owner died, and the file it was writing
    // holds the old content or the new.
    DWORD waited = gWin32.WaitForSingleObject(lock, waitMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return lock;
    gWin32.CloseHandle(lock);
    return nullptr;
}

} // namespace

HANDLE TakeFileLock(const BY_HANDLE_FILE_INFORMATION &file, DWORD waitMs) {
    char name[64];
    std::snprintf(name, sizeof name, "Local\\Tessamere.%08lx.%08lx%08lx",
                  static_cast<unsigned long>(file.dwVolumeSerialNumber),
                  static_cast<unsigned long>(file.nFileIndexHigh),
                  static_cast<unsigned long>(file.nFileIndexLow));
    return TakeNamed(name, waitMs);
}

HANDLE TakePathLock(const std::string &full, DWORD waitMs) {
    // A mutex name holds no backslash and is bounded, so the path goes in as
    // a hash (FNV-1a); two paths that share one only wait for each other.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : Normalised(full))
        hash = (hash ^ c) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "Local\\Tessamere.%016llx",
                  static_cast<unsigned long long>(hash));
    return TakeNamed(name, waitMs);
}

void ReleaseWriterLock(HANDLE &lock) {
    if (!lock) return;
    gWin32.ReleaseMutex(lock);
    gWin32.CloseHandle(lock);
    lock = nullptr;
}

bool StartLockWait(LockDeadline &deadline) {
    deadline.start = gWin32.GetTickCount();
    return true;
}

} // namespace tessamere
